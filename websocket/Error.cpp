/*
 * Turns an Error into one line of text. The public describe visits the variant, and Describer
 * picks the overload for the type held, so a type added to Error needs an overload here as well.
 */
#include "websocket/Error.hpp"

namespace websocket {

namespace {

const char* typeName(ErrorType type) {
  switch (type) {
    case ErrorType::compressionError: return "compressionError";
    case ErrorType::securityError: return "securityError";
    case ErrorType::protocolError: return "protocolError";
    case ErrorType::serverError: return "serverError";
  }
  // Reached only by a value that is none of the enumerators, as the switch has no default.
  return "error";
}

struct Describer {
  std::string operator()(const WSError& e) const {
    return std::string("WSError(type: ") + typeName(e.type) + ", message: \"" + e.message +
           "\", code: " + std::to_string(e.code) + ")";
  }
  // Status and headers are printed only for notAnUpgrade, since invalidData leaves them unset.
  std::string operator()(const HTTPUpgradeError& e) const {
    if (e.kind == HTTPUpgradeError::Kind::invalidData) return "HTTPUpgradeError.invalidData";
    return "HTTPUpgradeError.notAnUpgrade(" + std::to_string(e.statusCode) + ", " + platform::net::describe(e.headers) +
           ")";
  }
  // With a single kind there is nothing to look up, so the text is fixed here and in the next
  // overload.
  std::string operator()(const TCPTransportError&) const { return "TCPTransportError.invalidRequest"; }
  std::string operator()(const FoundationSecurityError&) const { return "FoundationSecurityError.invalidRequest"; }
  std::string operator()(const NetworkError& e) const { return e.description(); }
  std::string operator()(const FoundationTransportError& e) const {
    switch (e.kind) {
      case FoundationTransportError::Kind::invalidRequest: return "FoundationTransportError.invalidRequest";
      case FoundationTransportError::Kind::invalidOutputStream: return "FoundationTransportError.invalidOutputStream";
      case FoundationTransportError::Kind::timeout: return "FoundationTransportError.timeout";
    }
    return "FoundationTransportError";
  }
};

}  // namespace

std::string describe(const Error& error) { return std::visit(Describer{}, error); }

}  // namespace websocket
