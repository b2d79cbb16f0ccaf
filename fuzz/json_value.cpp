// Feeds arbitrary bytes to the JSON reader and then walks the value through
// every accessor, lookup, writer and comparison.
#include "json/JSON.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Calls the read side of a JSON value and discards the results, so what counts is that no call
// crashes or throws an unexpected type. The fuzz target applies it to the value read from the
// input, to its elements, to changed copies, and to values built through two other entry points.
void exercise(const json::JSON& value) {
  (void)value.boolValue();
  (void)value.stringValue();
  (void)value.numberValue();
  (void)value.int8Value();
  (void)value.uInt64Value();
  (void)value.floatValue();
  (void)value.url();
  (void)value.dictionaryObject();
  (void)value.arrayValue();
  (void)value.description();
  (void)value.rawString(
      {{json::writingOptionsKeys::castNilToNSNull, true}, {json::writingOptionsKeys::maxObjextDepth, 1000}});
  (void)(value == value);
  (void)(value <= value);
  nlohmann::json encoded;
  // Encoding may fail with JSONError; any other exception escapes and ends the run.
  try {
    value.encode(encoded);
  } catch (const json::JSONError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const json::Data bytes(data, data + size);
  const json::JSON value(bytes);
  exercise(value);
  for (const auto& [key, element] : value) {
    exercise(element);
    exercise(value[key]);
    // The edits go to a copy because the loop is still iterating over value.
    json::JSON changed = value;
    // The path goes one level below key, to index 0, whatever kind of value key holds.
    changed.set(json::JSONPath{key, 0}, element);
    try {
      changed.merge(element);
    } catch (const json::JSONError&) {
    }
    exercise(changed);
  }
  const std::string text(bytes.begin(), bytes.end());
  exercise(json::JSON(text));
  try {
    // This entry point reports unreadable input by throwing, so refusal is caught here.
    exercise(json::JSON::fromData(bytes, json::ReadingOptions::fragmentsAllowed));
  } catch (const json::JSONSerializationError&) {
  }
  return 0;
}
