#pragma once

#include <string>

namespace platform::net {

// A failure of name resolution, a connection, TLS or a read or write.
struct NetworkError {
  enum class Kind { invalidAddress, resolution, connection, timedOut, tls, io, cancelled };

  Kind kind = Kind::io;
  int code = 0;  // errno or the TLS library's reason, 0 when there is none
  std::string message;

  std::string description() const;
  friend bool operator==(const NetworkError&, const NetworkError&) = default;
};

}  // namespace platform::net
