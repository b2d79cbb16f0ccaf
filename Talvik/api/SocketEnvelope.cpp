#include "Talvik/api/SocketEnvelope.hpp"

#include "json/JSONSerialization.hpp"

namespace talvik {

namespace {

json::Object parseText(const std::string& text) {
  try {
    return json::JSONSerialization::jsonObject(text);
  } catch (const json::JSONSerializationError&) {
    return json::Object();
  }
}

}  // namespace

std::optional<SocketEnvelope> SocketEnvelope::parse(std::span<const std::uint8_t> bytes) {
  json::Object root;
  try {
    root = json::JSONSerialization::jsonObject(bytes);
  } catch (const json::JSONSerializationError&) {
    return std::nullopt;
  }
  if (!root.dictionary()) return std::nullopt;
  SocketEnvelope envelope;
  envelope.members = std::move(root.mutableDictionary());
  if (const auto* data = envelope.member("data")) {
    if (data->dictionary() || data->array()) {
      envelope.parsedData = *data;
    } else if (const auto* text = data->string()) {
      envelope.parsedData = parseText(*text);
    }
  }
  return envelope;
}

const json::Object* SocketEnvelope::member(std::string_view name) const {
  auto found = members.find(name);
  return found == members.end() ? nullptr : &found->second;
}

const std::string* SocketEnvelope::text(std::string_view name) const {
  const auto* value = member(name);
  return value ? value->string() : nullptr;
}

}  // namespace talvik
