/*
 * Builds log text by walking a value recursively and appending to one string. Numbers go through
 * numberForm(), and collections call append() again for their members. The overloads for headers
 * and optionals build their text directly, in the same style.
 */
#include "Talvik/api/PrintedForm.hpp"

#include "platform/coding/Description.hpp"

namespace talvik {

namespace {

std::string numberForm(const json::Number& number) {
  // The kind is tested first so that a boolean prints as a word and not as a number.
  if (number.kind() == json::Number::Kind::boolean) return number.boolValue() ? "true" : "false";
  if (number.isInteger()) return number.stringValue();
  return platform::coding::describeNumber(number.doubleValue());
}

// `nested` is false only for the outermost value, so a lone text prints bare while the same text
// in a list is quoted: abc by itself, [\"abc\", 1] in a list.
void append(std::string& out, const json::Object& value, bool nested) {
  if (const auto* text = value.string()) {
    out += nested ? platform::coding::quoted(*text) : *text;
  } else if (const auto* number = value.number()) {
    out += numberForm(*number);
  } else if (const auto* array = value.array()) {
    out += '[';
    for (std::size_t i = 0; i < array->size(); ++i) {
      if (i > 0) out += ", ";
      append(out, (*array)[i], true);
    }
    out += ']';
  } else if (const auto* dictionary = value.dictionary()) {
    // An empty map needs a form of its own, since the general path would print [] and look like an
    // empty list.
    if (dictionary->empty()) {
      out += "[:]";
      return;
    }
    out += '[';
    bool first = true;
    for (const auto& [key, member] : *dictionary) {
      if (!first) out += ", ";
      first = false;
      out += platform::coding::quoted(key) + ": ";
      append(out, member, true);
    }
    out += ']';
  } else if (const auto* unsupported = value.unsupported()) {
    out += unsupported->typeName;
  } else if (value.isAbsent()) {
    out += "nil";
  } else {
    out += "<null>";
  }
}

}  // namespace

std::string printedForm(const json::Object& value) {
  std::string out;
  append(out, value, false);
  return out;
}

std::string printedForm(const websocket::Headers& headers) {
  // Compared by iterators, so that no headers print as an empty map does.
  if (headers.begin() == headers.end()) return "[:]";
  std::string out = "[";
  bool first = true;
  for (const auto& [name, value] : headers) {
    if (!first) out += ", ";
    first = false;
    out += platform::coding::quoted(name) + ": " + platform::coding::quoted(value);
  }
  return out + "]";
}

std::string printedForm(const std::optional<websocket::Data>& data) {
  return data ? "Optional(" + websocket::describe(*data) + ")" : "nil";
}

std::string printedForm(const std::optional<websocket::Error>& error) {
  return error ? "Optional(" + websocket::describe(*error) + ")" : "nil";
}

}  // namespace talvik
