#include "Talvik/api/RealtimeFrame.hpp"

#include <cstdint>
#include <limits>

#include "Talvik/api/JsonReader.hpp"

namespace talvik {

namespace {

using Json = nlohmann::json;

bool holdsOnlyObjects(const Json& list) {
  for (const auto& element : list) {
    if (!element.is_object()) return false;
  }
  return true;
}

// The raw form event handlers take. Integers are signed wherever they fit,
// as the platform reader gives them.
json::Object objectOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean: return json::Object(json::Number(value.get<bool>()));
    case Json::value_t::number_integer: return json::Object(json::Number(value.get<std::int64_t>()));
    case Json::value_t::number_unsigned: {
      const auto whole = value.get<std::uint64_t>();
      if (whole <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return json::Object(json::Number(static_cast<std::int64_t>(whole)));
      }
      return json::Object(json::Number(whole));
    }
    case Json::value_t::number_float: return json::Object(json::Number(value.get<double>()));
    case Json::value_t::string: return json::Object(value.get_ref<const std::string&>());
    case Json::value_t::array: {
      json::Object::Array elements;
      elements.reserve(value.size());
      for (const auto& element : value) elements.push_back(objectOf(element));
      return json::Object(std::move(elements));
    }
    case Json::value_t::object: {
      json::Object::Dictionary members;
      for (const auto& [name, member] : value.items()) members.emplace_hint(members.end(), name, objectOf(member));
      return json::Object(std::move(members));
    }
    default: return json::Object(json::Null{});
  }
}

}  // namespace

std::optional<RealtimeFrame> RealtimeFrame::read(std::span<const std::uint8_t> bytes) {
  auto root = JsonReader::read(bytes);
  if (!root || !root->is_object()) return std::nullopt;
  RealtimeFrame frame;
  frame.members_ = std::move(*root);
  auto data = frame.members_.find("data");
  if (data == frame.members_.end()) return frame;
  if (data->is_object()) {
    frame.channelData_ = ChannelData::fromJSON(std::move(*data));
    frame.members_.erase(data);
    frame.dataIsObject_ = true;
  } else if (data->is_string()) {
    auto held = JsonReader::read(data->get_ref<const std::string&>());
    if (held && held->is_object()) {
      frame.channelData_ = ChannelData::fromJSON(std::move(*held));
      frame.members_.erase(data);
      frame.dataIsObject_ = true;
    } else if (held && holdsOnlyObjects(*held)) {
      frame.channelData_ = ChannelData::fromJSON(Json::object({{"data", std::move(*held)}}));
    }
  }
  return frame;
}

const std::string* RealtimeFrame::text(const char* name) const {
  auto found = members_.find(name);
  return found != members_.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

json::Object RealtimeFrame::eventPayload() const {
  json::Object::Dictionary payload;
  if (dataIsObject_) payload = *objectOf(channelData_.json()).dictionary();
  for (const auto& [name, value] : members_.items()) {
    if (name != "event") payload.insert_or_assign(name, objectOf(value));
  }
  return json::Object(std::move(payload));
}

}  // namespace talvik
