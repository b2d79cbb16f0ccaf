// Feeds an arbitrary realtime frame to the frame reader. Its JSON reader must
// take exactly what the platform reader takes and give what nlohmann's reader
// gives, value types included; the channel data and the event payload must
// be what the platform reader's objects make of the same frame.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzSupport.hpp"
#include "Talvik/api/CustomDecodableType.hpp"
#include "Talvik/api/JsonReader.hpp"
#include "Talvik/api/RealtimeFrame.hpp"
#include "json/JSONSerialization.hpp"

namespace {

using talvik::CustomDecodableType;

// Checks the frame reader against a second, slower reading of the same bytes. The platform
// reader's result decides whether the frame should be accepted, and from its members channelData
// and eventPayload build the expected answers. checkReader compares the JSON reader with both the
// platform reader and nlohmann's, for the frame and for JSON text nested in its data. Any
// disagreement traps.
bool sameTyped(const nlohmann::json& lhs, const nlohmann::json& rhs) {
  // The types come first because nlohmann's == holds 1 and 1.0 equal. Equal sizes let the loop
  // below test only the left end.
  if (lhs.type() != rhs.type() || lhs.size() != rhs.size()) return false;
  if (!lhs.is_object() && !lhs.is_array()) return lhs == rhs;
  // nlohmann's objects iterate in key order, so equal objects pair up member by member.
  for (auto left = lhs.begin(), right = rhs.begin(); left != lhs.end(); ++left, ++right) {
    if (lhs.is_object() && left.key() != right.key()) return false;
    if (!sameTyped(*left, *right)) return false;
  }
  return true;
}

std::optional<json::Object> platformRead(std::span<const std::uint8_t> bytes) {
  try {
    return json::JSONSerialization::jsonObject(bytes);
  } catch (const json::JSONSerializationError&) {
    return std::nullopt;
  }
}

void checkReader(std::span<const std::uint8_t> bytes, const std::optional<json::Object>& platform) {
  auto read = talvik::JsonReader::read(bytes);
  if (read.has_value() != platform.has_value()) __builtin_trap();
  if (!read) return;
  // With false as the last argument, a parse error gives a discarded value instead of an
  // exception.
  auto full = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (full.is_discarded() || !sameTyped(*read, full)) __builtin_trap();
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The data a channel handler gets, by the platform reader's members.
CustomDecodableType::Dictionary channelData(const json::Object::Dictionary& members) {
  auto found = members.find("data");
  if (found == members.end()) return {};
  if (const auto* object = found->second.dictionary()) return CustomDecodableType::decodeDictionary(*object);
  const auto* text = found->second.string();
  if (!text) return {};
  auto held = platformRead(bytesOf(*text));
  // Text inside data is a second JSON document, so it goes through the same reader check as the
  // frame.
  checkReader(bytesOf(*text), held);
  if (!held) return {};
  if (const auto* object = held->dictionary()) return CustomDecodableType::decodeDictionary(*object);
  // What is not an object here is taken to be an array. One element that is not an object empties
  // the whole result: [{"a":1}] is kept under "data", [1] gives nothing, and [] passes as an empty
  // array.
  for (const auto& element : *held->array()) {
    if (!element.dictionary()) return {};
  }
  return {{"data", CustomDecodableType::decode(*held)}};
}

// The payload an event handler gets, by the platform reader's members.
json::Object eventPayload(const json::Object::Dictionary& members) {
  json::Object::Dictionary payload;
  auto found = members.find("data");
  const json::Object* data = found == members.end() ? nullptr : &found->second;
  std::optional<json::Object> held;
  if (data && data->string()) held = platformRead(bytesOf(*data->string()));
  if (data && data->dictionary()) {
    payload = *data->dictionary();
  } else if (held && held->dictionary()) {
    // Only an object held in the text is unpacked. Data of "[1]" stays the original string under
    // "data", unlike in channelData, which looks into arrays.
    payload = *held->dictionary();
  } else if (data) {
    payload.emplace("data", *data);
  }
  for (const auto& [name, value] : members) {
    // Members beside data win over those inside it: {"data":{"id":1},"id":2} gives id 2. An
    // "event" inside data is kept, as only the outer one is skipped.
    if (name != "event" && name != "data") payload.insert_or_assign(name, value);
  }
  return json::Object(std::move(payload));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto platform = platformRead(bytes);
  checkReader(bytes, platform);
  auto frame = talvik::RealtimeFrame::read(bytes);
  // This points into platform, which must outlive it.
  const auto* members = platform ? platform->dictionary() : nullptr;
  // A frame is accepted exactly when its top level is an object, so a valid array must be refused.
  // Past the next line, members is therefore not null.
  if (frame.has_value() != (members != nullptr)) __builtin_trap();
  if (!frame) return 0;
  auto expected = channelData(*members);
  (void)talvik::describe(CustomDecodableType::dictionary(expected));
  if (!(frame->channelData() == expected)) __builtin_trap();
  if (!(frame->eventPayload() == eventPayload(*members))) __builtin_trap();
  return 0;
}
