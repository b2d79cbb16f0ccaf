#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace talvik {

// The frame most realtime events come in: one JSON object whose members are
// all texts, {"event": ..., "channel": ..., "data": "<JSON text>"}, read by a
// plain scan. Any other shape (a member that is no text, a \u escape, bad
// JSON) gives nothing, and the full JSON reader takes the frame as before.
struct FlatEnvelope {
  std::optional<std::string> firstEvent;
  // The last of each, as a repeated key keeps its last value.
  std::optional<std::string> event;
  std::optional<std::string> channel;
  std::optional<std::string> data;

  static std::optional<FlatEnvelope> scan(std::span<const std::uint8_t> bytes);
};

}  // namespace talvik
