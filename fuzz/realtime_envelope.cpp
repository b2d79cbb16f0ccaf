// Feeds an arbitrary realtime frame to the envelope reader: the quick look at
// the event name, the members, and the event data, read from the "data"
// member or from the JSON text inside it. The channel frame reader, which
// does all that in one pass, must take and give exactly what the envelope
// reader gives; the quick reader of data texts gives nothing or exactly what
// nlohmann's reader gives, value types included.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzSupport.hpp"
#include "Talvik/api/ChannelFrame.hpp"
#include "Talvik/api/CustomDecodableType.hpp"
#include "Talvik/api/QuickJsonReader.hpp"
#include "Talvik/api/SocketEnvelope.hpp"

namespace {

using talvik::CustomDecodableType;

bool sameTyped(const nlohmann::json& lhs, const nlohmann::json& rhs) {
  if (lhs.type() != rhs.type() || lhs.size() != rhs.size()) return false;
  if (!lhs.is_object() && !lhs.is_array()) return lhs == rhs;
  for (auto left = lhs.begin(), right = rhs.begin(); left != lhs.end(); ++left, ++right) {
    if (lhs.is_object() && left.key() != right.key()) return false;
    if (!sameTyped(*left, *right)) return false;
  }
  return true;
}

void checkQuickReader(const std::string& text) {
  auto quick = talvik::QuickJsonReader::read(text);
  if (!quick) return;
  auto full = nlohmann::json::parse(text, nullptr, false);
  if (full.is_discarded() || !sameTyped(*quick, full)) __builtin_trap();
}

// The data a channel handler gets, by the envelope reader's members.
CustomDecodableType::Dictionary channelData(const talvik::SocketEnvelope& envelope) {
  const auto* member = envelope.member("data");
  if (!member) return {};
  if (const auto* object = member->dictionary()) return CustomDecodableType::decodeDictionary(*object);
  const auto* text = member->string();
  if (text) checkQuickReader(*text);
  auto parsed = text ? CustomDecodableType::parse(*text) : std::nullopt;
  if (!parsed) return {};
  (void)talvik::describe(*parsed);
  if (const auto* object = parsed->as<CustomDecodableType::Dictionary>()) return *object;
  for (const auto& element : *parsed->as<CustomDecodableType::Array>()) {
    if (!element.as<CustomDecodableType::Dictionary>()) return {};
  }
  return {{"data", *parsed}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)talvik::SocketEnvelope::peekEvent(bytes);
  auto envelope = talvik::SocketEnvelope::parse(bytes);
  auto frame = talvik::ChannelFrame::read(bytes);
  const auto* event = envelope ? envelope->text("event") : nullptr;
  const auto* channel = envelope ? envelope->text("channel") : nullptr;
  if (frame.has_value() != (event && channel)) __builtin_trap();
  if (!envelope) return 0;
  (void)envelope->parsedData();
  auto expected = channelData(*envelope);
  (void)talvik::describe(CustomDecodableType::dictionary(expected));
  if (frame && (frame->event != *event || frame->channel != *channel || !(frame->data == expected))) __builtin_trap();
  return 0;
}
