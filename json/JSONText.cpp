// Raw output and descriptions of JSON.
#include "json/JSON.hpp"

#include "platform/coding/QuotedText.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Utf8.hpp"

#include <algorithm>
#include <limits>

namespace json {

namespace {

// Nesting budget for callers that give none. It limits nesting only where renderElements() does
// the writing; rawData() obeys JSONSerialization::maximumDepth instead.
constexpr int defaultMaxObjectDepth = 10;

// Finds an option only when it is stored as exactly T, because any_cast does no conversion. A
// missing key and a value of another type both give null, so callers treat them alike. The pointer
// refers into options.
template <typename T>
const T* optionOfKind(const WritingOptionsDictionary& options, writingOptionsKeys key) {
  const auto found = options.find(key);
  return found == options.end() ? nullptr : std::any_cast<T>(&found->second);
}

// Tries each signed width in turn, since a value stored as long is invisible to a lookup for int.
// Wider values are clamped instead of wrapped: 5000000000 becomes 2147483647.
std::optional<int> integerOption(const WritingOptionsDictionary& options, writingOptionsKeys key) {
  auto clamped = [](long long value) {
    return static_cast<int>(
        std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  };
  if (const int* value = optionOfKind<int>(options, key)) {
    return *value;
  }
  if (const long* value = optionOfKind<long>(options, key)) {
    return clamped(*value);
  }
  if (const long long* value = optionOfKind<long long>(options, key)) {
    return clamped(*value);
  }
  return std::nullopt;
}

std::optional<std::string> textOf(const Data& bytes, TextEncoding encoding) {
  std::string text(bytes.begin(), bytes.end());
  // For ascii each byte must be below 0x80; any other encoding is checked as UTF-8. The bytes are
  // passed on as they are, never converted.
  const bool decodable = encoding == TextEncoding::ascii
                             ? std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })
                             : platform::isValidUtf8(text);
  return decodable ? std::optional<std::string>(std::move(text)) : std::nullopt;
}

// A JSON string literal: quotes, backslashes and control characters escaped
// so that any text, keys included, gives valid JSON.
std::string jsonStringLiteral(std::string_view text) {
  return platform::coding::quotedText(text, [](char c, std::string& result) {
    static constexpr char hex[] = "0123456789abcdef";
    if (c == '\b') {
      result += "\\b";
    } else if (c == '\f') {
      result += "\\f";
    } else {
      result += "\\u00";
      result += hex[(c >> 4) & 0x0F];
      result += hex[c & 0x0F];
    }
  });
}

}  // namespace

Data JSON::rawData(WritingOptions options) const {
  const Object raw = object();
  // Checked here so that a bad object is reported as JSONError; text that is not UTF-8 passes this
  // test and surfaces from data() as JSONSerializationError.
  if (!JSONSerialization::isValidJSONObject(raw)) {
    throw JSONError(JSONError::invalidJSON);
  }
  return JSONSerialization::data(raw, options);
}

std::optional<std::string> JSON::rawString(TextEncoding encoding, WritingOptions options) const {
  // No castNilToNSNull is passed, so arrays and dictionaries take the rawData() route in
  // renderString().
  return printingFailure(encoding, {{writingOptionsKeys::jsonSerialization, options}}, defaultMaxObjectDepth);
}

std::optional<std::string> JSON::rawString(const WritingOptionsDictionary& options) const {
  const TextEncoding* encoding = optionOfKind<TextEncoding>(options, writingOptionsKeys::encoding);
  return printingFailure(encoding ? *encoding : TextEncoding::utf8, options,
                         integerOption(options, writingOptionsKeys::maxObjextDepth).value_or(defaultMaxObjectDepth));
}

// Turns a JSONError into a console message and an empty result. A nested element that runs out of
// budget prints nothing, as renderElements() catches that error itself.
std::optional<std::string> JSON::printingFailure(TextEncoding encoding, const WritingOptionsDictionary& options,
                                                 int maxObjectDepth) const {
  try {
    return renderString(encoding, options, maxObjectDepth);
  } catch (const JSONError& error) {
    platform::Console::print("Could not serialize object to JSON because: " +
                             std::string(error.localizedDescription()));
    return std::nullopt;
  }
}

std::string JSON::description() const {
  return rawString(TextEncoding::utf8, WritingOptions::prettyPrinted).value_or("unknown");
}

std::optional<std::string> JSON::renderString(TextEncoding encoding, const WritingOptionsDictionary& options,
                                              int maxObjectDepth) const {
  // Each level of renderElements() passes on one less, and scalars need a budget too: with 1, [5]
  // fails because its element is left with 0, while 2 is enough.
  if (maxObjectDepth < 1) {
    throw JSONError(JSONError::invalidJSON);
  }
  switch (type_) {
    case Type::number: return object_.number()->stringValue();
    // Strings leave here bare, without quotes; renderElements() adds them when the string is an
    // element.
    case Type::string: return *object_.string();
    case Type::boolean: return object_.number()->boolValue() ? "true" : "false";
    case Type::null: return "null";
    case Type::unknown: return std::nullopt;
    case Type::array:
    case Type::dictionary: break;
  }
  const bool* castNilToNSNull = optionOfKind<bool>(options, writingOptionsKeys::castNilToNSNull);
  if (castNilToNSNull != nullptr && *castNilToNSNull) {
    // The depth is also capped by the writer's limit, so any budget is safe for the stack.
    return renderElements(encoding, options,
                          std::min(maxObjectDepth, static_cast<int>(JSONSerialization::maximumDepth)));
  }
  const WritingOptions* writingOptions = optionOfKind<WritingOptions>(options, writingOptionsKeys::jsonSerialization);
  try {
    return textOf(rawData(writingOptions ? *writingOptions : WritingOptions::prettyPrinted), encoding);
  } catch (const std::exception&) {
    // A JSONSerializationError from the writer ends here as an empty result, without a console
    // message.
    return std::nullopt;
  }
}

// The own text builder: absent elements become null; any element that cannot
// be rendered makes the whole result nothing.
std::optional<std::string> JSON::renderElements(TextEncoding encoding, const WritingOptionsDictionary& options,
                                                int maxObjectDepth) const {
  auto render = [&](const Object& element) -> std::optional<std::string> {
    if (element.isAbsent()) {
      return "null";
    }
    const JSON value(element);
    if (value.type_ == Type::number && !value.object_.number()->isFinite()) {
      return std::nullopt;  // no JSON text for NaN or infinity
    }
    std::optional<std::string> text;
    try {
      text = value.renderString(encoding, options, maxObjectDepth - 1);
    } catch (const JSONError&) {
      return std::nullopt;
    }
    if (text && value.type_ == Type::string) {
      return jsonStringLiteral(*text);
    }
    return text;
  };
  std::string result;
  if (const Object::Array* elements = object_.array()) {
    result = "[";
    for (const Object& element : *elements) {
      std::optional<std::string> text = render(element);
      if (!text) {
        return std::nullopt;
      }
      // The opening bracket alone has size 1, and a rendered element is never empty, so a comma
      // goes before each element but the first.
      result += result.size() > 1 ? "," : "";
      result += *text;
    }
    return result + "]";
  }
  result = "{";
  for (const auto& [key, value] : *object_.dictionary()) {
    std::optional<std::string> text = render(value);
    if (!text) {
      return std::nullopt;
    }
    result += result.size() > 1 ? "," : "";
    // Keys get the same escaping as string values. A dictionary of two numbers comes out as {"a":
    // 1,"b": 2}, in key order.
    result += jsonStringLiteral(key) + ": " + *text;
  }
  return result + "}";
}

}  // namespace json
