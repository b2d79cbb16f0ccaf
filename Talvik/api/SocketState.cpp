/*
 * Reduces each kind of WebSocket error to a domain name and a number, and compares and prints
 * connection states. Equality of two error states rests on errorDomain and errorCode, so a change
 * to either visitor also changes which states count as equal.
 */
#include "Talvik/api/SocketState.hpp"

namespace talvik {

namespace {

struct DomainOf {
  std::string operator()(const websocket::WSError&) const { return "WSError"; }
  std::string operator()(const websocket::HTTPUpgradeError&) const { return "HTTPUpgradeError"; }
  std::string operator()(const websocket::TCPTransportError&) const { return "TCPTransportError"; }
  std::string operator()(const websocket::FoundationSecurityError&) const { return "FoundationSecurityError"; }
  std::string operator()(const websocket::NetworkError&) const { return "NetworkError"; }
  std::string operator()(const websocket::FoundationTransportError&) const { return "FoundationTransportError"; }
};

// Two kinds carry a number of their own; the other four give the numeric value of their kind, so
// renumbering those enumerators changes the reported codes. Like DomainOf, it needs an overload
// for every alternative of the error variant.
struct CodeOf {
  int operator()(const websocket::WSError& e) const { return e.code; }
  int operator()(const websocket::HTTPUpgradeError& e) const { return static_cast<int>(e.kind); }
  int operator()(const websocket::TCPTransportError& e) const { return static_cast<int>(e.kind); }
  int operator()(const websocket::FoundationSecurityError& e) const { return static_cast<int>(e.kind); }
  int operator()(const websocket::NetworkError& e) const { return e.code; }
  int operator()(const websocket::FoundationTransportError& e) const { return static_cast<int>(e.kind); }
};

}  // namespace

std::string errorDomain(const websocket::Error& error) { return std::visit(DomainOf{}, error); }
int errorCode(const websocket::Error& error) { return std::visit(CodeOf{}, error); }

bool operator==(const SocketState& a, const SocketState& b) {
  if (a.state != b.state) return false;
  // Outside the error case the error member is ignored, even if one is set.
  if (a.state != SocketState::Case::error) return true;
  // With at least one error missing, the states match only if both are missing.
  if (!a.error || !b.error) return a.error.has_value() == b.error.has_value();
  return errorDomain(*a.error) == errorDomain(*b.error) && errorCode(*a.error) == errorCode(*b.error);
}

std::string describe(const SocketState& state) {
  switch (state.state) {
    case SocketState::Case::error:
      return "error(" + (state.error ? websocket::describe(*state.error) : std::string("nil")) + ")";
    case SocketState::Case::disconnected: return "disconnected";
    case SocketState::Case::connecting: return "connecting";
    case SocketState::Case::connected: return "connected";
    case SocketState::Case::disconnecting: return "disconnecting";
  }
  // Reached only by a value outside the enumeration, since every named case returns above.
  return "disconnected";
}

}  // namespace talvik
