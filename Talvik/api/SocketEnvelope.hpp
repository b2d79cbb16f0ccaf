#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/Object.hpp"

namespace talvik {

// One incoming realtime frame, {"event", "data", "channel", ...}, read once.
// The service sends its payloads as JSON text inside the "data" string, so
// that text is parsed as well.
struct SocketEnvelope {
  json::Object::Dictionary members;  // every member as received

  // "data" itself when it is an object or an array, else what its text
  // parses to (an object or an array); null otherwise. Parsed on first use:
  // most frames need only their event name at first.
  const json::Object& parsedData() const;

  // Nothing when the bytes are not the JSON text of an object.
  static std::optional<SocketEnvelope> parse(std::span<const std::uint8_t> bytes);
  // The top-level "event" text, read without building the envelope (the
  // reading stops there): enough to tell whether anyone wants the frame.
  static std::optional<std::string> peekEvent(std::span<const std::uint8_t> bytes);

  // A member that is a text.
  const std::string* text(std::string_view name) const;
  const json::Object* member(std::string_view name) const;

private:
  mutable std::optional<json::Object> parsedData_;
};

}  // namespace talvik
