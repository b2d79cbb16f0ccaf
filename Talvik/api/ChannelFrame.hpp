#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Talvik/api/ChannelData.hpp"

namespace talvik {

// One incoming channel event frame, {"event", "channel", "data", ...}, read in
// one pass: the data is built as the frame is read, and a "data" text (the
// service sends its payloads as JSON text) is read where it stands.
struct ChannelFrame {
  std::string event;
  std::string channel;
  // The data object itself; what a data text holds when that is an object;
  // {"data": the list} when it is a list of objects; else no members.
  ChannelData data;

  // Nothing unless the bytes are the JSON text of an object with a text
  // "event" and a text "channel" (the platform reader's limits apply).
  static std::optional<ChannelFrame> read(std::span<const std::uint8_t> bytes);
};

}  // namespace talvik
