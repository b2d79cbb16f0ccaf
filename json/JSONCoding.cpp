// Decoding and encoding JSON through nlohmann-json documents.
#include "json/JSON.hpp"

#include "platform/coding/Decoder.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace json {

namespace {

// Both limits are exact as doubles, whereas INT64_MAX is not and would round up to 2^63. Hence the
// range tests compare against them with a strict <.
constexpr double twoTo63 = 9223372036854775808.0;
constexpr double twoTo64 = 18446744073709551616.0;

// A number decodes as the first of: signed integer, unsigned integer, double,
// where an integer attempt succeeds only when it represents the value exactly.
Number decodedNumber(const nlohmann::json& container) {
  if (container.is_number_integer()) {
    // is_number_integer() holds for unsigned numbers too, so they are split off here. 5 is stored
    // as signed; 9223372036854775808, one above INT64_MAX, stays unsigned.
    if (container.is_number_unsigned()) {
      const auto value = container.get<std::uint64_t>();
      return value <= static_cast<std::uint64_t>(INT64_MAX) ? Number(static_cast<std::int64_t>(value)) : Number(value);
    }
    return Number(container.get<std::int64_t>());
  }
  const auto value = container.get<double>();
  // The range is tested before the cast, because casting a double that does not fit is undefined.
  // 3.0 becomes the signed integer 3, 1e19 becomes unsigned in the next test, and 2.5 and 1e20
  // stay doubles.
  if (std::trunc(value) == value && value >= -twoTo63 && value < twoTo63) {
    return Number(static_cast<std::int64_t>(value));
  }
  if (std::trunc(value) == value && value >= 0 && value < twoTo64) {
    return Number(static_cast<std::uint64_t>(value));
  }
  return Number(value);
}

// Thrown by the recursive decode and caught by the public one, so a single container nested too
// deep makes the whole result null instead of leaving a cut-off tree.
struct TooDeep {};

}  // namespace

JSON JSON::decode(const platform::coding::Decoder& decoder) {
  return decoder.isAbsent() ? JSON() : decode(decoder.json());
}

JSON JSON::decode(const nlohmann::json& container) {
  try {
    return decode(container, 1);
  } catch (const TooDeep&) {
    return JSON();
  }
}

JSON JSON::decode(const nlohmann::json& container, std::size_t depth) {
  // Depth is 1 at the top, so maximumDepth nested containers are accepted. Scalars are exempt
  // because they end the recursion; one may sit inside the deepest container.
  if (depth > JSONSerialization::maximumDepth && (container.is_array() || container.is_object())) {
    throw TooDeep{};
  }
  switch (container.type()) {
    case nlohmann::json::value_t::boolean: return JSON(container.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return JSON(Object(decodedNumber(container)));
    case nlohmann::json::value_t::string: return JSON(container.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: {
      std::vector<JSON> elements;
      elements.reserve(container.size());
      for (const nlohmann::json& element : container) {
        elements.push_back(decode(element, depth + 1));
      }
      return JSON(elements);
    }
    case nlohmann::json::value_t::object: {
      std::map<std::string, JSON> entries;
      for (const auto& [key, value] : container.items()) {
        entries.emplace(key, decode(value, depth + 1));
      }
      return JSON(entries);
    }
    default: return JSON();
  }
}

void JSON::encode(nlohmann::json& container) const { encode(container, 1); }

void JSON::encode(nlohmann::json& container, std::size_t depth) const {
  // Unlike in decode, excess depth reaches the caller as an exception, and by then container may
  // already be partly filled.
  if (depth > JSONSerialization::maximumDepth && (type_ == Type::array || type_ == Type::dictionary)) {
    throw JSONError(JSONError::elementTooDeep);
  }
  switch (type_) {
    case Type::null:
    case Type::unknown: container = nullptr; break;
    case Type::boolean: container = object_.number()->boolValue(); break;
    case Type::string: container = *object_.string(); break;
    case Type::number: {
      // An integer type is used only where it holds the value exactly.
      const Number& number = *object_.number();
      const double asDouble = number.doubleValue();
      if (number.isInteger()) {
        // Negative numbers are tested first, since the unsigned reading cannot represent them.
        // Integers are not written from asDouble, which would round a value such as
        // 9007199254740993.
        if (number.compare(Number(std::int64_t{0})) == ComparisonResult::ascending ||
            number.unsignedLongLongValue() <= static_cast<std::uint64_t>(INT64_MAX)) {
          container = number.longLongValue();
        } else {
          container = number.unsignedLongLongValue();
        }
      } else if (std::trunc(asDouble) == asDouble && asDouble >= -twoTo63 && asDouble < twoTo63) {
        // 3.0 is written as the integer 3, just as decodedNumber() would read it.
        container = static_cast<std::int64_t>(asDouble);
      } else if (std::trunc(asDouble) == asDouble && asDouble >= 0 && asDouble < twoTo64) {
        container = static_cast<std::uint64_t>(asDouble);
      } else {
        container = asDouble;
      }
      break;
    }
    case Type::array: {
      // Assigned before the loop, so old content is dropped and an array without elements is still
      // written as an array.
      container = nlohmann::json::array();
      for (const JSON& element : arrayValue()) {
        nlohmann::json encoded;
        element.encode(encoded, depth + 1);
        container.push_back(std::move(encoded));
      }
      break;
    }
    case Type::dictionary: {
      container = nlohmann::json::object();
      for (const auto& [key, value] : dictionaryValue()) {
        value.encode(container[key], depth + 1);
      }
      break;
    }
  }
}

void to_json(nlohmann::json& container, const JSON& value) { value.encode(container); }

// The old value is replaced as a whole, so an error it carried is gone afterwards.
void from_json(const nlohmann::json& container, JSON& value) { value = JSON::decode(container); }

}  // namespace json
