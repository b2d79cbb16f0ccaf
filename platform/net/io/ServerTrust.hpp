#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/http/NetworkError.hpp"

namespace platform::net {

// The certificate chain a server presented in a TLS handshake (leaf first,
// DER encoded), to be judged by the caller or against the trust store.
struct ServerTrust {
  std::vector<std::vector<std::uint8_t>> certificates;

  // Checks the chain against the system's trusted roots plus the extra CA
  // file, and the leaf against `host` (a name or an IP address) when given.
  std::optional<NetworkError> evaluate(const std::optional<std::string>& host) const;

  // One more trusted root for the whole process (tests use their own CA).
  static void setExtraCAFile(std::optional<std::string> path);
  static std::optional<std::string> extraCAFile();

  friend bool operator==(const ServerTrust&, const ServerTrust&) = default;
};

}  // namespace platform::net
