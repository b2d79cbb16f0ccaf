#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "websocket/Data.hpp"
#include "websocket/Error.hpp"

namespace websocket {

// A message keeps one shape from the frame that formed it to the event that
// reports it; every event kind that carries messages names these cases so.
struct MessageCases {
  struct Text {
    std::string string;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Binary {
    Data data;
    friend bool operator==(const Binary&, const Binary&) = default;
  };
  struct Pong {
    std::optional<Data> data;
    friend bool operator==(const Pong&, const Pong&) = default;
  };
  struct Ping {
    std::optional<Data> data;
    friend bool operator==(const Ping&, const Ping&) = default;
  };
};

// The end of a connection, named alike by the transport and the caller's events.
struct EndCases {
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  struct PeerClosed {
    friend bool operator==(const PeerClosed&, const PeerClosed&) = default;
  };
};

// Cases that several event kinds carry under names of their own.
namespace cases {

// An upgrade that succeeded, with the headers it was answered with.
struct Connected {
  Headers headers;
  friend bool operator==(const Connected&, const Connected&) = default;
};
struct Closed {
  std::string reason;
  std::uint16_t code = 0;
  friend bool operator==(const Closed&, const Closed&) = default;
};
struct ErrorCase {
  Error error;
  friend bool operator==(const ErrorCase&, const ErrorCase&) = default;
};
struct Failed {
  std::optional<Error> error;
  friend bool operator==(const Failed&, const Failed&) = default;
};
struct Viability {
  bool isViable = false;
  friend bool operator==(const Viability&, const Viability&) = default;
};

}  // namespace cases

// An event: exactly one of its cases, made from the case and asked for by its type.
template <class... Cases>
struct OneOf {
  using Value = std::variant<Cases...>;
  Value value;

  OneOf(Value v) : value(std::move(v)) {}  // NOLINT: any case converts to its event

  template <class Case>
  const Case* as() const {
    return std::get_if<Case>(&value);
  }
  template <class Case>
  bool is() const {
    return std::holds_alternative<Case>(value);
  }
  friend bool operator==(const OneOf&, const OneOf&) = default;
};

}  // namespace websocket
