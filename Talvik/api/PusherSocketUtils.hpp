#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Talvik/api/ChannelData.hpp"
#include "Talvik/api/GenericPusherEvent.hpp"
#include "json/Object.hpp"

namespace talvik {

// Turns decoded channel data into plain values: numbers, texts, Booleans,
// lists, maps and null, as the JSON reader gives them.
class PusherSocketUtils {
public:
  using PlainDictionary = json::Object::Dictionary;
  using ChannelEvent = GenericPusherEvent<ChannelData>;
  using PlainCallback = std::function<void(const std::string& event, const std::optional<PlainDictionary>& data,
                                           const std::string& channel)>;

  static json::Object plainValue(const CustomDecodableType& value);
  static PlainDictionary plainDictionary(const CustomDecodableType::Dictionary& members);

  // A channel handler that hands the callback the event with plain data.
  static std::function<void(const ChannelEvent&)> channelHandler(PlainCallback callback);
};

}  // namespace talvik
