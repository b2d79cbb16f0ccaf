/*
 * Reads JSON text by recursive descent: the next character picks the branch, and all branches take
 * their tokens from one shared scanner. A branch that meets something it does not handle returns
 * false, which passes up through its callers until the half-built value is dropped and the result
 * is empty.
 */
#include "Talvik/api/QuickJsonReader.hpp"

#include <cstdint>
#include <string>

#include "Talvik/api/JsonScanner.hpp"
#include "json/JSONSerialization.hpp"

namespace talvik {

namespace {

using Json = nlohmann::json;

constexpr std::size_t maximumDepth = json::JSONSerialization::maximumDepth;

class Reader {
public:
  explicit Reader(std::string_view text) : scanner_(text) {}

  bool document(Json& out) {
    const auto first = scanner_.peek();
    if (first != '{' && first != '[') return false;
    return value(out, 0) && scanner_.atEnd();
  }

private:
  // Containers recurse: the depth limit bounds the stack.
  bool value(Json& out, std::size_t depth) {
    switch (scanner_.peek()) {
      // The depth passed in counts the containers already open. With a limit of 2, [[1]] is read,
      // while the third bracket of [[[1]]] arrives with depth 2 and is refused.
      case '{': return depth < maximumDepth && object(out, depth + 1);
      case '[': return depth < maximumDepth && array(out, depth + 1);
      case '"': return text(out);
      case 't': return literal("true", out, true);
      case 'f': return literal("false", out, false);
      case 'n': return literal("null", out, nullptr);
      default: return number(out);
    }
  }

  bool object(Json& out, std::size_t depth) {
    scanner_.take('{');
    out = Json::object();
    if (scanner_.take('}')) return true;
    auto& members = out.get_ref<Json::object_t&>();
    std::string key;
    do {
      Json member;
      // After a comma another member must follow, so {"a":1,} fails here on the closing brace.
      if (!scanner_.text(&key) || !scanner_.take(':') || !value(member, depth)) return false;
      // A repeated key keeps its last value, as the full reader does.
      members.insert_or_assign(std::move(key), std::move(member));
    } while (scanner_.take(','));
    return scanner_.take('}');
  }

  bool array(Json& out, std::size_t depth) {
    scanner_.take('[');
    out = Json::array();
    if (scanner_.take(']')) return true;
    auto& elements = out.get_ref<Json::array_t&>();
    do {
      // The element is filled in place; nested reads never grow this list, so the reference stays
      // valid.
      if (!value(elements.emplace_back(), depth)) return false;
    } while (scanner_.take(','));
    return scanner_.take(']');
  }

  bool text(Json& out) {
    std::string read;
    if (!scanner_.text(&read)) return false;
    out = std::move(read);
    return true;
  }

  bool literal(std::string_view word, Json& out, Json value) {
    if (!scanner_.literal(word)) return false;
    out = std::move(value);
    return true;
  }

  bool number(Json& out) {
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (!scanner_.wholeNumber(negative, magnitude)) return false;
    if (negative) {
      // At most 18 digits fit a signed 64-bit integer, so neither the cast nor the negation
      // overflows. -5 is stored as signed, 5 as unsigned.
      out = -static_cast<std::int64_t>(magnitude);
    } else {
      out = magnitude;
    }
    return true;
  }

  JsonScanner scanner_;
};

}  // namespace

std::optional<nlohmann::json> QuickJsonReader::read(std::string_view text) {
  Json value;
  if (!Reader(text).document(value)) return std::nullopt;
  return value;
}

}  // namespace talvik
