/*
 * Splits a realtime frame into event, channel, channel data and remaining members while the JSON
 * is read, then joins them into one payload for handlers. The reader hands members to visit, which
 * replaces whatever an earlier member of the same name left in the frame. The payload takes the
 * data's members first and lets the frame's own members overwrite them; the frame's event stays
 * out of it.
 */
#include "Talvik/api/RealtimeFrame.hpp"

#include <cstdint>
#include <limits>

#include "Talvik/api/JsonReader.hpp"

namespace talvik {

namespace {

using Json = nlohmann::json;

// True for an empty list as well, so the text "[]" still becomes channel data.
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
      // 9223372036854775807 becomes signed; one more no longer fits and stays unsigned.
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

// Takes a frame's members as they are read. Of a repeated member the last counts.
class RealtimeFrame::Reading final : public JsonReader::MemberVisitor {
public:
  explicit Reading(RealtimeFrame& frame) : frame_(frame) {}

  bool visit(const std::string& name, JsonReader::Member& value) override {
    if (name == "data") return data(value);
    if (name == "event") return textMember(name, value, frame_.event_, false);
    if (name == "channel") return textMember(name, value, frame_.channel_, true);
    return keep(name, value);
  }

private:
  // A text is kept apart; another value stays with the rest when `keepOther`
  // (no payload carries "event").
  bool textMember(const std::string& name, JsonReader::Member& value, std::optional<std::string>& field,
                  bool keepOther) {
    // A repeated channel may change kind: for 5 and then "a", the kept 5 must go, or eventPayload
    // would let it overwrite "a".
    forget(name);
    if (value.isText()) return value.text(field.emplace());
    field.reset();
    if (keepOther) return keep(name, value);
    // The value is dropped but still read, since a failed read has to fail the visit.
    Json ignored;
    return value.value(ignored);
  }

  bool data(JsonReader::Member& value) {
    forget("data");
    frame_.channelData_ = ChannelData();
    frame_.dataIsObject_ = false;
    Json read;
    if (value.isText()) {
      // Text that holds an object, such as "{\"n\":1}", counts as that object, and the text itself
      // is not kept.
      if (value.heldObject(read)) return takeDataObject(std::move(read));
      std::string text;
      if (!value.text(text)) return false;
      auto held = JsonReader::read(text);
      if (held && held->is_array() && holdsOnlyObjects(*held)) {
        // The text "[{\"n\":1}]" gives channel data {"data":[{"n":1}]}, while dataIsObject_ stays
        // false, so the payload carries the text itself.
        frame_.channelData_ = ChannelData::fromJSON(Json::object({{"data", std::move(*held)}}));
      }
      keep("data", Json(std::move(text)));
      return true;
    }
    if (!value.value(read)) return false;
    if (read.is_object()) return takeDataObject(std::move(read));
    keep("data", std::move(read));
    return true;
  }

  bool takeDataObject(Json object) {
    frame_.channelData_ = ChannelData::fromJSON(std::move(object));
    frame_.dataIsObject_ = true;
    return true;
  }

  bool keep(const std::string& name, JsonReader::Member& value) {
    Json read;
    if (!value.value(read)) return false;
    keep(name, std::move(read));
    return true;
  }

  void keep(const std::string& name, Json value) {
    // The get_ref below throws unless the value already holds an object.
    if (!frame_.others_.is_object()) frame_.others_ = Json::object();
    frame_.others_.get_ref<Json::object_t&>().insert_or_assign(name, std::move(value));
  }

  void forget(const std::string& name) {
    if (frame_.others_.is_object()) frame_.others_.erase(name);
  }

  RealtimeFrame& frame_;
};

std::optional<RealtimeFrame> RealtimeFrame::read(std::span<const std::uint8_t> bytes) {
  RealtimeFrame frame;
  // The visitor fills the frame through a reference, so a failed read simply discards whatever was
  // stored so far.
  Reading reading(frame);
  if (!JsonReader::readMembers(bytes, reading)) return std::nullopt;
  return frame;
}

json::Object RealtimeFrame::eventPayload() const {
  json::Object::Dictionary payload;
  if (dataIsObject_) payload = *objectOf(channelData_.json()).dictionary();
  // A member named channel inside the data loses to the frame's: data {"channel":"x","n":1} on
  // channel "c" gives {"channel":"c","n":1}.
  if (channel_) payload.insert_or_assign("channel", json::Object(*channel_));
  if (others_.is_object()) {
    for (const auto& [name, value] : others_.items()) payload.insert_or_assign(name, objectOf(value));
  }
  return json::Object(std::move(payload));
}

}  // namespace talvik
