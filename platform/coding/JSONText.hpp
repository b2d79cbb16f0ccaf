#pragma once

#include "platform/coding/Decoder.hpp"
#include "platform/coding/Encoder.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::coding {

// Arrays and objects nested deeper than this fail parsing.
inline constexpr std::size_t maximumNestingDepth = 512;

// Parses JSON text; a syntax error or deeper nesting is a CodingError with the
// reason "invalid JSON: ...".
nlohmann::json parseJSONText(std::string_view text);
// Compact text, no indentation. Texts that are not UTF-8 fail with a CodingError.
std::string writeJSONText(const nlohmann::json& value);

template <class T>
T decodeJSON(std::string_view text) {
  nlohmann::json document = parseJSONText(text);
  return Decoder::consuming(document).decode<T>();
}

template <class T>
std::string encodeJSON(const T& value) {
  return writeJSONText(encodeToJSON(value));
}

}  // namespace platform::coding
