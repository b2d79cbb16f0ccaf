/*
 * Turns a NetworkError into one line of text: a fixed phrase for its kind, then the message and
 * the code where they are set.
 */
#include "platform/net/http/NetworkError.hpp"

namespace platform::net {

namespace {

const char* kindName(NetworkError::Kind kind) {
  switch (kind) {
    case NetworkError::Kind::invalidAddress: return "invalid address";
    case NetworkError::Kind::resolution: return "name resolution failed";
    case NetworkError::Kind::connection: return "connection failed";
    case NetworkError::Kind::timedOut: return "timed out";
    case NetworkError::Kind::tls: return "TLS failed";
    case NetworkError::Kind::io: return "I/O failed";
    case NetworkError::Kind::cancelled: return "cancelled";
    case NetworkError::Kind::badURL: return "bad URL";
    case NetworkError::Kind::invalidRequest: return "invalid request";
    case NetworkError::Kind::badServerResponse: return "bad server response";
    case NetworkError::Kind::tooManyRedirects: return "too many redirects";
    case NetworkError::Kind::redirectRefused: return "redirect refused";
    case NetworkError::Kind::file: return "file error";
    case NetworkError::Kind::httpStatus: return "HTTP error status";
  }
  // Reached only by a value outside the enumerators; with no default label, a compiler can warn
  // when a new kind lacks its phrase.
  return "network error";
}

}  // namespace

std::string NetworkError::description() const {
  std::string text = kindName(kind);
  if (!message.empty()) text += ": " + message;
  // Zero means no code, so nothing is added; kind io with message "read" and code 104 gives "I/O
  // failed: read (104)".
  if (code != 0) text += " (" + std::to_string(code) + ")";
  return text;
}

}  // namespace platform::net
