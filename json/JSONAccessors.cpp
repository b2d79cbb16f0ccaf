// Typed accessors of JSON.
#include "json/JSON.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace json {

namespace {

// Texts of different length never match, because std::ranges::equal also compares the lengths. The
// lambda takes unsigned char since std::tolower is undefined for negative values.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// A "%" followed by two hexadecimal digits anywhere in the text.
bool holdsPercentEscape(std::string_view text) {
  // Written as i + 2 < size() because size() - 2 would wrap around for texts shorter than two
  // characters. For "%41" the loop runs once, at i = 0.
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] == '%' && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::vector<JSON>> JSON::array() const {
  if (type_ != Type::array) {
    return std::nullopt;
  }
  std::vector<JSON> elements;
  elements.reserve(object_.array()->size());
  for (const Object& element : *object_.array()) {
    elements.emplace_back(element);
  }
  return elements;
}

std::vector<JSON> JSON::arrayValue() const { return array().value_or(std::vector<JSON>{}); }

std::optional<Object::Array> JSON::arrayObject() const {
  return type_ == Type::array ? std::optional<Object::Array>(*object_.array()) : std::nullopt;
}

void JSON::setArrayObject(std::optional<Object::Array> value) {
  // An absent value makes this value null, not an empty array; the other optional setters here do
  // the same.
  setObject(value ? Object(std::move(*value)) : Object(Null{}));
}

std::optional<std::map<std::string, JSON>> JSON::dictionary() const {
  if (type_ != Type::dictionary) {
    return std::nullopt;
  }
  std::map<std::string, JSON> entries;
  for (const auto& [key, value] : *object_.dictionary()) {
    // Storage order is key order, so each entry belongs at the end and the hint spares a search.
    entries.emplace_hint(entries.end(), key, JSON(value));
  }
  return entries;
}

std::map<std::string, JSON> JSON::dictionaryValue() const {
  return dictionary().value_or(std::map<std::string, JSON>{});
}

std::optional<Object::Dictionary> JSON::dictionaryObject() const {
  return type_ == Type::dictionary ? std::optional<Object::Dictionary>(*object_.dictionary()) : std::nullopt;
}

void JSON::setDictionaryObject(std::optional<Object::Dictionary> value) {
  setObject(value ? Object(std::move(*value)) : Object(Null{}));
}

std::optional<bool> JSON::bool_() const {
  // Booleans are read through object_.number() just as numbers are, so type_ is what keeps true
  // apart from 1.
  return type_ == Type::boolean ? std::optional<bool>(object_.number()->boolValue()) : std::nullopt;
}

void JSON::setBool(std::optional<bool> value) { setObject(value ? Object(*value) : Object(Null{})); }

bool JSON::boolValue() const {
  switch (type_) {
    case Type::boolean:
    case Type::number: return object_.number()->boolValue();
    // "YES" and "1" read as true; text that matches none of the five, such as "on" or " yes" with
    // its leading space, reads as false.
    case Type::string: {
      static constexpr std::array<std::string_view, 5> trueTexts{"true", "y", "t", "yes", "1"};
      return std::ranges::any_of(trueTexts,
                                 [&](std::string_view text) { return equalsIgnoringCase(*object_.string(), text); });
    }
    default: return false;
  }
}

void JSON::setBoolValue(bool value) { setObject(value); }

std::optional<std::string> JSON::string() const {
  return type_ == Type::string ? std::optional<std::string>(*object_.string()) : std::nullopt;
}

void JSON::setString(std::optional<std::string> value) {
  setObject(value ? Object(std::move(*value)) : Object(Null{}));
}

std::string JSON::stringValue() const {
  switch (type_) {
    case Type::string: return *object_.string();
    case Type::number: return object_.number()->stringValue();
    case Type::boolean: return object_.number()->boolValue() ? "true" : "false";
    default: return "";
  }
}

void JSON::setStringValue(std::string value) { setObject(std::move(value)); }

std::optional<Number> JSON::number() const {
  switch (type_) {
    // True counts as 1 and false as 0, so the readers built on number(), such as int_(), give a
    // value for booleans. Strings give nothing here; numberValue() is the one that parses them.
    case Type::boolean: return Number(std::int64_t{object_.number()->boolValue() ? 1 : 0});
    case Type::number: return *object_.number();
    default: return std::nullopt;
  }
}

void JSON::setNumber(std::optional<Number> value) { setObject(value ? Object(*value) : Object(Null{})); }

Number JSON::numberValue() const {
  switch (type_) {
    // Text that does not parse as a decimal gives the integer 0, while arrays, dictionaries and
    // null give the double 0.0 below.
    case Type::string: return Number::decimal(*object_.string()).value_or(Number(std::int64_t{0}));
    case Type::number:
    case Type::boolean: return *number();
    default: return Number(0.0);
  }
}

void JSON::setNumberValue(Number value) { setObject(value); }

std::optional<Null> JSON::null() const { return type_ == Type::null ? std::optional<Null>(Null{}) : std::nullopt; }

void JSON::setNull(std::optional<Null>) { setObject(Null{}); }

std::optional<platform::URL> JSON::url() const {
  if (type_ != Type::string) {
    return std::nullopt;
  }
  const std::string& text = *object_.string();
  // One escape anywhere marks the text as already encoded, and it is parsed unchanged; encoding it
  // again could turn "%20" into "%2520". The "%" in "50% off" starts no escape, so that text is
  // encoded first.
  if (holdsPercentEscape(text)) {
    return platform::URL::parse(text);
  }
  return platform::URL::parse(platform::percentEncodeQueryAllowed(text));
}

void JSON::setURL(const std::optional<platform::URL>& value) {
  // The URL is kept as its text, so the value becomes a string that url() can parse again.
  setObject(value ? Object(value->absoluteString()) : Object(Null{}));
}

}  // namespace json
