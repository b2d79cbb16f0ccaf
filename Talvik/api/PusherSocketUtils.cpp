/*
 * Converts decoded channel values into the JSON object type by visiting the variant each value
 * holds. Lists and dictionaries call back into the two public conversions for their members, so
 * nested data comes out plain at every level. The channel handler applies the same conversion to
 * an event's data before it runs the callback.
 */
#include "Talvik/api/PusherSocketUtils.hpp"

namespace talvik {

namespace {

struct ToPlain {
  json::Object operator()(std::int64_t v) const { return json::Object(v); }
  json::Object operator()(const std::string& v) const { return json::Object(v); }
  json::Object operator()(double v) const { return json::Object(v); }
  json::Object operator()(bool v) const { return json::Object(v); }
  json::Object operator()(const CustomDecodableType::Array& v) const {
    json::Object::Array plain;
    plain.reserve(v.size());
    for (const auto& element : v) plain.push_back(PusherSocketUtils::plainValue(element));
    return json::Object(std::move(plain));
  }
  json::Object operator()(const CustomDecodableType::Dictionary& v) const {
    return json::Object(PusherSocketUtils::plainDictionary(v));
  }
  json::Object operator()(CustomDecodableType::Null) const { return json::Object(json::Null{}); }
};

}  // namespace

json::Object PusherSocketUtils::plainValue(const CustomDecodableType& value) {
  return std::visit(ToPlain{}, value.value());
}

PusherSocketUtils::PlainDictionary PusherSocketUtils::plainDictionary(const CustomDecodableType::Dictionary& members) {
  PlainDictionary plain;
  // The end hint suits keys that arrive in ascending order.
  for (const auto& [key, member] : members) plain.emplace_hint(plain.end(), key, plainValue(member));
  return plain;
}

std::function<void(const PusherSocketUtils::ChannelEvent&)> PusherSocketUtils::channelHandler(PlainCallback callback) {
  return [callback = std::move(callback)](const ChannelEvent& event) {
    // Stays empty when the event has no data, so the callback can tell that from data with no
    // members.
    std::optional<PlainDictionary> data;
    if (event.data) data = plainDictionary(event.data->members());
    callback(event.event, data, event.channel);
  };
}

}  // namespace talvik
