#include "platform/coding/JSONText.hpp"

#include <algorithm>

namespace platform::coding {

namespace {

// Where the string whose opening quote is at `open` ends: its closing quote,
// or npos when it runs to the end of the text.
std::size_t closingQuote(std::string_view text, std::size_t open) {
  std::size_t at = open;
  while ((at = text.find('"', at + 1)) != std::string_view::npos) {
    std::size_t backslashes = 0;
    while (text[at - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return at;
  }
  return std::string_view::npos;
}

// The deepest nesting of arrays and objects; brackets inside strings do not
// count. Strings are skipped by searching for their closing quote, which is
// far cheaper than looking at each of their characters.
std::size_t nestingDepth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"') {
      at = closingQuote(text, at);
      if (at == std::string_view::npos) break;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

nlohmann::json parseJSONText(std::string_view text) {
  // nlohmann copies, compares and writes values recursively: a document
  // nested deep enough would exhaust the call stack long after parsing.
  if (nestingDepth(text) > maximumNestingDepth) {
    throw CodingError(
        CodingError::Kind::dataCorrupted, "",
        "invalid JSON: arrays and objects nested deeper than " + std::to_string(maximumNestingDepth) + " levels");
  }
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& error) {
    throw CodingError(CodingError::Kind::dataCorrupted, "", std::string("invalid JSON: ") + error.what());
  }
}

std::string writeJSONText(const nlohmann::json& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception& error) {
    throw CodingError(CodingError::Kind::invalidValue, "", std::string("cannot write JSON: ") + error.what());
  }
}

}  // namespace platform::coding
