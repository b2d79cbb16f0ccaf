#pragma once

#include <string>

namespace platform::net {

// A failure of name resolution, a connection, TLS or a read or write; for URL
// loading also a request that cannot be sent, an answer that is not HTTP, a
// download that cannot be stored or that the server refused.
struct NetworkError {
  enum class Kind {
    invalidAddress,
    resolution,
    connection,
    timedOut,
    tls,
    io,
    cancelled,
    badURL,             // no URL, or not an absolute http or https URL
    invalidRequest,     // a method or header field that cannot go on the wire
    badServerResponse,  // no answer, or one that is not valid HTTP
    tooManyRedirects,
    redirectRefused,  // a redirect that would take the request where it may not go
    file,             // a body to upload or a download could not be read or stored
    httpStatus,       // a download answered with a status from 400 to 599 (the code)
  };

  Kind kind = Kind::io;
  int code = 0;  // errno or the TLS library's reason, 0 when there is none
  std::string message;

  std::string description() const;
  friend bool operator==(const NetworkError&, const NetworkError&) = default;
};

}  // namespace platform::net
