/*
 * Converts C++ values to JSON, choosing the form at compile time from the value's type.
 * Encoder::set() calls encodeToJSON(), which recurses into containers and gives each record a
 * fresh Encoder to fill, so the two work in turn down the value. Errors start without a path; each
 * set(), vector or map on the way out adds its key or index, so the path is complete only at the
 * outermost call.
 */
#pragma once

#include "platform/coding/CodingError.hpp"
#include "platform/coding/CodingTraits.hpp"
#include "platform/coding/OpenRawValue.hpp"
#include "platform/coding/RawValues.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform::coding {

// Declared ahead because the EncodableRecord concept names Encoder before the class is defined.
class Encoder;

namespace detail {

// A record writes itself into an object with `void encode(Encoder&) const`.
template <class T>
concept EncodableRecord = requires(const T& value, Encoder& encoder) {
  value.encode(encoder);
};

// The same error, one step further out: `key` or `[index]` goes in front of its path.
[[noreturn]] void rethrowUnderKey(const CodingError& error, std::string_view key);
[[noreturn]] void rethrowUnderIndex(const CodingError& error, std::size_t index);
[[noreturn]] void failNonFiniteNumber();
[[noreturn]] void failNullRecord();

// Object keys must be text in JSON, so other key types are refused at compile time.
template <class K>
std::string mapKeyText(const K& key) {
  if constexpr (std::same_as<K, std::string>) {
    return key;
  } else if constexpr (IsOpenRawValue<K>::value) {
    return std::string(key.rawValue());
  } else {
    static_assert(alwaysFalse<K>, "map keys encode from std::string or OpenRawValue<E>");
  }
}

}  // namespace detail

// The JSON form of a value: texts, booleans, numbers, raw-value enumerations,
// vectors, maps, nlohmann::json as it is, and records. Optionals have none.
template <class T>
nlohmann::json encodeToJSON(const T& value);

// Builds one JSON object. Absent optionals are left out: nothing this encoder
// writes is ever null.
class Encoder {
public:
  Encoder() : object_(nlohmann::json::object()) {}

  template <class T>
  Encoder& set(std::string_view key, const T& value) {
    static_assert(!detail::IsOptional<T>::value, "use setIfPresent for optional values");
    try {
      // The right side is evaluated first, so a value that fails to encode leaves no new member
      // behind. Setting a key again replaces its earlier value.
      object_[key] = encodeToJSON(value);
    } catch (const CodingError& error) {
      detail::rethrowUnderKey(error, key);
    }
    return *this;
  }

  // Takes string literals as well as pointers. The text must not be null and must end in a null
  // character, since std::string_view measures its length.
  Encoder& set(std::string_view key, const char* text) { return set(key, std::string_view(text)); }

  template <class T>
  Encoder& setIfPresent(std::string_view key, const std::optional<T>& value) {
    if (value) set(key, *value);
    return *this;
  }

  const nlohmann::json& json() const& noexcept { return object_; }
  // Moves the object out instead of copying it, so it needs an expiring encoder, as in
  // std::move(encoder).json().
  nlohmann::json json() && noexcept { return std::move(object_); }

private:
  nlohmann::json object_;
};

template <class T>
nlohmann::json encodeToJSON(const T& value) {
  if constexpr (detail::IsOptional<T>::value) {
    // Applies to elements too: a vector or map of optionals does not compile.
    static_assert(detail::alwaysFalse<T>, "absent values have no JSON form; use Encoder::setIfPresent");
  } else if constexpr (std::same_as<T, bool> || detail::Integer<T> || std::same_as<T, nlohmann::json>) {
    return nlohmann::json(value);
  } else if constexpr (std::floating_point<T>) {
    // nlohmann would write NaN and infinity as null
    if (!std::isfinite(value)) detail::failNonFiniteNumber();
    return nlohmann::json(value);
  } else if constexpr (std::convertible_to<const T&, std::string_view>) {
    return nlohmann::json(std::string(std::string_view(value)));
  } else if constexpr (RawValueEnum<T>) {
    return nlohmann::json(std::string(rawValue(value)));
  } else if constexpr (detail::IsOpenRawValue<T>::value) {
    return nlohmann::json(std::string(value.rawValue()));
  } else if constexpr (detail::IsVector<T>::value) {
    auto array = nlohmann::json::array();
    // The final size is known, so the elements are not moved again as the array grows.
    array.get_ref<nlohmann::json::array_t&>().reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
      try {
        array.push_back(encodeToJSON(value[index]));
      } catch (const CodingError& error) {
        // With {1.0, NaN} set under "points", the second element fails with an empty path, becomes
        // "[1]" here and "points[1]" in set().
        detail::rethrowUnderIndex(error, index);
      }
    }
    return array;
  } else if constexpr (detail::IsMap<T>::value) {
    auto object = nlohmann::json::object();
    for (const auto& [key, element] : value) {
      // Made outside the try block so that the handler can still name the key.
      std::string text = detail::mapKeyText(key);
      try {
        object[text] = encodeToJSON(element);
      } catch (const CodingError& error) {
        detail::rethrowUnderKey(error, text);
      }
    }
    return object;
  } else if constexpr (detail::IsSharedPtr<T>::value) {
    // A null pointer is an error rather than JSON null; the enclosing key or index supplies the
    // path.
    if (!value) detail::failNullRecord();
    return encodeToJSON(*value);
  } else if constexpr (detail::EncodableRecord<T>) {
    // The nested record writes to its own object, so its error paths are relative to it until the
    // caller adds the outer key.
    Encoder encoder;
    value.encode(encoder);
    return std::move(encoder).json();
  } else {
    static_assert(detail::alwaysFalse<T>, "no encoding for this type: add void encode(Encoder&) const");
  }
}

}  // namespace platform::coding
