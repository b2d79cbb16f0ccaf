#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "Talvik/api/ChannelData.hpp"
#include "json/Object.hpp"

namespace talvik {

// One incoming realtime frame, {"event", "channel", "data", ...}, read once:
// the socket service's event handlers and the channel handlers both take what
// they need from it. The service sends its payloads as JSON text inside the
// "data" text, which is read here too.
class RealtimeFrame {
public:
  // Nothing unless the bytes are the JSON text of an object.
  static std::optional<RealtimeFrame> read(std::span<const std::uint8_t> bytes);

  // The member when it is a text.
  const std::string* event() const { return event_ ? &*event_ : nullptr; }
  const std::string* channel() const { return channel_ ? &*channel_ : nullptr; }

  // What an event handler gets: the data object, or the object a data text
  // holds; else {"data": data} when there is data. Every other member but
  // "event" goes on top.
  json::Object eventPayload() const;
  // What a channel handler gets: the data object, or the object a data text
  // holds, or {"data": the list} for a data text holding a list of objects;
  // else no members.
  const ChannelData& channelData() const { return channelData_; }

private:
  class Reading;

  std::optional<std::string> event_;
  std::optional<std::string> channel_;
  // The members as received, less those above and a data object, which is
  // the channel data; null while there are none.
  nlohmann::json others_;
  ChannelData channelData_;
  bool dataIsObject_ = false;
};

}  // namespace talvik
