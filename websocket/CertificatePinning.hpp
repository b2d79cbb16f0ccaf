#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/net/io/ServerTrust.hpp"
#include "websocket/Error.hpp"

namespace websocket {

using SecTrust = platform::net::ServerTrust;

struct PinningState {
  enum class Kind { success, failed };
  Kind kind = Kind::success;
  std::optional<NetworkError> error;  // failed only

  static PinningState success() { return {}; }
  static PinningState failed(std::optional<NetworkError> error) { return {Kind::failed, std::move(error)}; }
  friend bool operator==(const PinningState&, const PinningState&) = default;
};

enum class SecurityErrorCode : std::uint16_t { acceptFailed = 1, pinningFailed = 2 };

// Decides during the TLS handshake whether the server's chain is trusted.
// The transport needs the answer before evaluateTrust returns.
class CertificatePinning {
public:
  virtual ~CertificatePinning() = default;
  virtual void evaluateTrust(const SecTrust& trust, const std::optional<std::string>& domain,
                             const std::function<void(PinningState)>& completion) = 0;
};

}  // namespace websocket
