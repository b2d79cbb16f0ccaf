#pragma once

#include "websocket/CertificatePinning.hpp"
#include "websocket/HeaderValidator.hpp"

namespace websocket {

// Judges the server's certificate chain and checks the accept key of the upgrade.
class FoundationSecurity : public CertificatePinning, public HeaderValidator {
public:
  static constexpr const char* acceptGUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

  explicit FoundationSecurity(bool allowSelfSigned = false) : allowSelfSigned_(allowSelfSigned) {}
  bool allowSelfSigned() const { return allowSelfSigned_; }

  void evaluateTrust(const SecTrust& trust, const std::optional<std::string>& domain,
                     const std::function<void(PinningState)>& completion) override;
  std::optional<Error> validate(const Headers& headers, const std::string& key) override;

  // Base64 of the SHA-1 of the key followed by the GUID.
  static std::string acceptValue(const std::string& key);

private:
  bool allowSelfSigned_;
};

}  // namespace websocket
