/*
 * Defines the failures of the websocket client as plain values and joins them in the variant
 * Error. Most types pair a kind with static makers named after it, and describe gives the text for
 * whichever is held.
 */
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/net/http/NetworkError.hpp"
#include "websocket/Data.hpp"

namespace websocket {

enum class ErrorType { compressionError, securityError, protocolError, serverError };

// As the first alternative of Error, this is what a default-constructed Error holds: a
// protocolError with an empty message and code 0.
struct WSError {
  ErrorType type = ErrorType::protocolError;
  std::string message;
  // The compressors put 0 here for a zlib failure and 1009 for a message over the size limit.
  std::uint16_t code = 0;

  // Comparing two Errors, or events that carry one, needs this operator on each type in the
  // variant.
  friend bool operator==(const WSError&, const WSError&) = default;
};

struct HTTPUpgradeError {
  enum class Kind { notAnUpgrade, invalidData };
  Kind kind = Kind::invalidData;
  int statusCode = 0;  // notAnUpgrade only
  Headers headers;     // notAnUpgrade only

  static HTTPUpgradeError notAnUpgrade(int status, Headers responseHeaders) {
    return {Kind::notAnUpgrade, status, std::move(responseHeaders)};
  }
  // Status 0 and empty headers make any two invalidData values equal.
  static HTTPUpgradeError invalidData() { return {Kind::invalidData, 0, {}}; }

  friend bool operator==(const HTTPUpgradeError&, const HTTPUpgradeError&) = default;
};

struct TCPTransportError {
  enum class Kind { invalidRequest };
  Kind kind = Kind::invalidRequest;
  static TCPTransportError invalidRequest() { return {}; }
  friend bool operator==(const TCPTransportError&, const TCPTransportError&) = default;
};

struct FoundationSecurityError {
  enum class Kind { invalidRequest };
  Kind kind = Kind::invalidRequest;
  static FoundationSecurityError invalidRequest() { return {}; }
  friend bool operator==(const FoundationSecurityError&, const FoundationSecurityError&) = default;
};

// Here the kind is the only data, so two values are equal when their kinds are.
struct FoundationTransportError {
  enum class Kind { invalidRequest, invalidOutputStream, timeout };
  Kind kind = Kind::invalidRequest;
  static FoundationTransportError invalidRequest() { return {Kind::invalidRequest}; }
  static FoundationTransportError invalidOutputStream() { return {Kind::invalidOutputStream}; }
  static FoundationTransportError timeout() { return {Kind::timeout}; }
  friend bool operator==(const FoundationTransportError&, const FoundationTransportError&) = default;
};

using NetworkError = platform::net::NetworkError;

// Every failure the client reports, as a value.
using Error = std::variant<WSError, HTTPUpgradeError, TCPTransportError, FoundationSecurityError, NetworkError,
                           FoundationTransportError>;

// Shares its name with the describe for Data, and the argument type decides which one runs.
std::string describe(const Error& error);

}  // namespace websocket
