/*
 * Reads a realtime frame at two costs. peekEvent finds only the top-level event name and stops
 * there, while parse builds the whole member map, from which member, text and parsedData answer.
 * Because peekEvent does not read past the name, it can return one for bytes that parse rejects
 * further on.
 */
#include "Talvik/api/SocketEnvelope.hpp"

#include <nlohmann/json.hpp>

#include "Talvik/api/JsonScanner.hpp"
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

// Follows the parser until the top-level "event" member's value and stops there.
class EventPeek : public nlohmann::json_sax<nlohmann::json> {
public:
  std::optional<std::string> event;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  // Only a text directly under the root's own "event" key counts. In
  // {"data":{"event":"x"},"event":"y"} the inner key is seen at depth 2, so "x" is passed over;
  // back at depth 1 the second key sets atEvent_ and "y" is kept. Returning false ends the parse.
  bool string(string_t& text) override {
    if (depth_ == 1 && atEvent_) {
      event = std::move(text);
      return false;
    }
    return value();
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(true); }
  bool key(string_t& name) override {
    atEvent_ = depth_ == 1 && name == "event";
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  // Malformed input ends the parse without an exception and leaves the event unset.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
  bool value() {
    // The event member holds something other than a text: no event name.
    return !(depth_ == 1 && atEvent_);
  }
  bool open(bool object) {
    if (depth_ == 0 && !object) return false;
    if (depth_ == 1 && atEvent_) return false;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  bool atEvent_ = false;
};

}  // namespace

std::optional<std::string> SocketEnvelope::peekEvent(std::span<const std::uint8_t> bytes) {
  // The service names the event first: a plain scan finds it without a parser.
  JsonScanner scanner(bytes);
  std::string name;
  if (scanner.take('{') && scanner.text(&name) && name == "event" && scanner.take(':') && scanner.peek() == '"') {
    // Overwrites the key held in name with the value. If any step of the scan fails, the parser
    // below starts again from the first byte.
    if (scanner.text(&name)) return name;
  }
  EventPeek peek;
  // The result is ignored because a found event also stops the parse with false; peek.event alone
  // tells the outcome.
  nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &peek);
  return std::move(peek.event);
}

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
  return envelope;
}

const json::Object& SocketEnvelope::parsedData() const {
  if (!parsedData_) {
    // Filled before "data" is looked at, so a missing or unusable member is remembered too and not
    // tried again. Later changes to members do not reach the stored value.
    parsedData_.emplace();
    if (const auto* data = member("data")) {
      if (data->dictionary() || data->array()) {
        *parsedData_ = *data;
      } else if (const auto* text = data->string()) {
        *parsedData_ = parseText(*text);
      }
    }
  }
  return *parsedData_;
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
