/*
 * Decides two things about a server: whether its certificate chain is acceptable for the domain,
 * and whether the accept field of its upgrade response was computed from the key the client sent.
 */
#include "websocket/FoundationSecurity.hpp"

#include "platform/crypto/Sha1.hpp"
#include "platform/foundation/Base64.hpp"
#include "websocket/HTTPWSHeader.hpp"

namespace websocket {

// Each path calls the completion before returning. FoundationTransport::opened depends on that,
// because it reads the verdict right after the call.
void FoundationSecurity::evaluateTrust(const SecTrust& trust, const std::optional<std::string>& domain,
                                       const std::function<void(PinningState)>& completion) {
  if (allowSelfSigned_) return completion(PinningState::success());
  if (auto error = trust.evaluate(domain)) return completion(PinningState::failed(std::move(error)));
  completion(PinningState::success());
}

std::string FoundationSecurity::acceptValue(const std::string& key) {
  const auto digest = platform::crypto::sha1(key + acceptGUID);
  return platform::base64Encode(std::span<const std::uint8_t>(digest));
}

std::optional<Error> FoundationSecurity::validate(const Headers& headers, const std::string& key) {
  // A server that leaves the accept field out has not agreed to the upgrade.
  const auto* accept = headers.find(HTTPWSHeader::acceptName);
  // The comparison is exact, upper and lower case included, since case carries meaning in Base64.
  if (accept != nullptr && *accept == acceptValue(key)) return std::nullopt;
  return WSError{ErrorType::securityError, "accept header doesn't match",
                 static_cast<std::uint16_t>(SecurityErrorCode::acceptFailed)};
}

}  // namespace websocket
