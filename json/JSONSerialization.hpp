#pragma once

#include "json/Object.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace json {

using Data = std::vector<std::uint8_t>;

enum class ReadingOptions : unsigned {
  none = 0,
  // Accept a top-level value that is neither an array nor a dictionary.
  fragmentsAllowed = 4,
};

enum class WritingOptions : unsigned {
  none = 0,
  prettyPrinted = 1,
};

constexpr bool contains(ReadingOptions options, ReadingOptions option) {
  return (static_cast<unsigned>(options) & static_cast<unsigned>(option)) != 0;
}
constexpr bool contains(WritingOptions options, WritingOptions option) {
  return (static_cast<unsigned>(options) & static_cast<unsigned>(option)) != 0;
}

// What the reader throws for text that is not JSON (too deep included), and
// the writer for an object it cannot write.
class JSONSerializationError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Reads JSON text into raw objects and writes raw objects as JSON text.
// Dictionaries come out ordered by key; pretty printing indents by two spaces.
class JSONSerialization {
public:
  // Arrays and dictionaries nested deeper than this are refused by the reader
  // and by the writer, so no input can exhaust the stack.
  static constexpr std::size_t maximumDepth = 512;

  // Throws JSONSerializationError when the bytes are not UTF-8 JSON text.
  static Object jsonObject(std::span<const std::uint8_t> data, ReadingOptions options = ReadingOptions::none);
  static Object jsonObject(std::string_view text, ReadingOptions options = ReadingOptions::none);

  // True for an array or dictionary holding only null markers, finite numbers,
  // strings, arrays and dictionaries, nested no deeper than maximumDepth.
  static bool isValidJSONObject(const Object& object);

  // Throws JSONSerializationError for an object that is not valid (see above)
  // or holds text that is not UTF-8.
  static Data data(const Object& object, WritingOptions options = WritingOptions::none);
};

}  // namespace json
