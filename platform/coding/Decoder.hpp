#pragma once

#include "platform/coding/CodingError.hpp"
#include "platform/coding/CodingTraits.hpp"
#include "platform/coding/OpenRawValue.hpp"
#include "platform/coding/RawValues.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <concepts>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::coding {

class Decoder;

namespace detail {

// A record decodes itself with `static T decode(const Decoder&)`; reference
// types may return std::shared_ptr<T> instead.
template <class T>
concept DecodableRecord = requires(const Decoder& decoder) {
  T::decode(decoder);
};

}  // namespace detail

// A read-only view on one JSON value inside a document, with the way to it.
// Decoders never copy the document; the path is worked out only when an error
// is thrown. The document must outlive every Decoder made from it.
//
// Absent values: operator[] on a missing key gives an absent Decoder, so
// `d["k"].decode<std::optional<T>>()` is empty and `d["k"].decode<T>()` fails
// with "missing required key" at that key's path.
class Decoder {
public:
  explicit Decoder(const nlohmann::json& document) noexcept : root_(&document), node_(&document) {}

  // For a document read once and then thrown away: its strings are moved
  // into the decoded values instead of copied, leaving them empty, and each
  // element of an array decoded as a list is freed (left null) once it is
  // read, while it is still in cache. Each string value and each such list
  // of the document can then be decoded only once.
  static Decoder consuming(nlohmann::json& document) noexcept {
    Decoder decoder(document);
    decoder.consumes_ = true;
    return decoder;
  }

  template <class T>
  T decode() const;

  template <class T>
  T required(std::string_view key) const {
    return (*this)[key].template decode<T>();
  }

  // Absent when the key is missing or null; a value of the wrong type fails.
  template <class T>
  std::optional<T> optional(std::string_view key) const {
    return (*this)[key].template decode<std::optional<T>>();
  }

  // Member of an object. Fails when this value is absent or not an object.
  Decoder operator[](std::string_view key) const;
  // Element of an array. Fails when this value is not an array or too short.
  Decoder at(std::size_t index) const;

  bool contains(std::string_view key) const noexcept;
  // Elements of an array or members of an object; 0 for anything else.
  std::size_t size() const noexcept;
  bool isAbsent() const noexcept { return node_ == nullptr; }
  // Absent or JSON null.
  bool isNull() const noexcept { return node_ == nullptr || node_->is_null(); }
  // The value itself; fails when absent.
  const nlohmann::json& json() const { return present(); }

  // f(Decoder) for each element of an array, in order.
  template <class F>
  void forEachElement(F&& f) const;
  // f(const std::string& key, Decoder) for each member of an object, by key.
  template <class F>
  void forEachMember(F&& f) const;

  // A value met while walking this one (a member or an element of it, or
  // deeper), with the same document and way of reading strings.
  Decoder within(const nlohmann::json& node) const noexcept { return child(node); }

  // "messages[3].sender"; empty for the document itself.
  std::string path() const;

  [[noreturn]] void fail(CodingError::Kind kind, std::string reason) const;
  // "expected <expected>, found <JSON type>"
  [[noreturn]] void failTypeMismatch(std::string_view expected) const;

private:
  Decoder child(const nlohmann::json& node) const noexcept {
    Decoder decoder(*root_);
    decoder.node_ = &node;
    decoder.consumes_ = consumes_;
    return decoder;
  }
  Decoder absentMember(const nlohmann::json& parent, std::string_view missingKey) const {
    Decoder decoder = child(parent);
    decoder.node_ = nullptr;
    decoder.parent_ = &parent;
    decoder.missingKey_ = missingKey;
    return decoder;
  }

  const nlohmann::json& present() const;
  const nlohmann::json& expectArray() const;
  const nlohmann::json& expectObject() const;
  const std::string& expectString() const;

  template <detail::Integer T>
  T decodeInteger() const;
  template <std::floating_point T>
  T decodeFloatingPoint() const;
  template <DecodableRawValueEnum E>
  std::optional<E> decodeRawValue(bool unknownMayBeAbsent) const;
  template <class K>
  K decodeMapKey(const std::string& key) const;

  // Frees a value read for the last time, leaving null. An object's or
  // array's own members are dropped in place: nlohmann would first move each
  // of them to a list of its own, which only matters for deep nesting.
  static void release(nlohmann::json& value) noexcept;

  [[noreturn]] void failNotInteger() const;
  [[noreturn]] void failOutOfRange(std::string_view typeName) const;
  [[noreturn]] void failUnknownRawValue(std::string_view text) const;
  [[noreturn]] void failIntegerOutOfRange(bool isSigned, int bits) const;

  const nlohmann::json* root_;
  const nlohmann::json* node_;
  const nlohmann::json* parent_ = nullptr;  // the object missing missingKey_, when absent
  std::string missingKey_;
  bool consumes_ = false;
};

template <detail::Integer T>
T Decoder::decodeInteger() const {
  using Limits = std::numeric_limits<T>;
  const auto& node = present();
  switch (node.type()) {
    case nlohmann::json::value_t::number_unsigned: {
      const auto value = *node.get_ptr<const nlohmann::json::number_unsigned_t*>();
      if (!std::in_range<T>(value)) failIntegerOutOfRange(Limits::is_signed, Limits::digits + Limits::is_signed);
      return static_cast<T>(value);
    }
    case nlohmann::json::value_t::number_integer: {
      const auto value = *node.get_ptr<const nlohmann::json::number_integer_t*>();
      if (!std::in_range<T>(value)) failIntegerOutOfRange(Limits::is_signed, Limits::digits + Limits::is_signed);
      return static_cast<T>(value);
    }
    case nlohmann::json::value_t::number_float: {
      const double value = *node.get_ptr<const nlohmann::json::number_float_t*>();
      if (!std::isfinite(value) || std::trunc(value) != value) failNotInteger();
      // Powers of two are exact doubles, so these bounds are exact for every width.
      const double upper = std::ldexp(1.0, Limits::digits);
      const double lower = Limits::is_signed ? -upper : 0.0;
      if (value < lower || value >= upper) failIntegerOutOfRange(Limits::is_signed, Limits::digits + Limits::is_signed);
      return static_cast<T>(value);
    }
    default: failTypeMismatch("number");
  }
}

template <std::floating_point T>
T Decoder::decodeFloatingPoint() const {
  const auto& node = present();
  if (!node.is_number()) failTypeMismatch("number");
  const double value = node.get<double>();
  if constexpr (!std::same_as<T, double>) {
    if (std::abs(value) > static_cast<double>(std::numeric_limits<T>::max())) failOutOfRange("float");
  }
  return static_cast<T>(value);
}

template <DecodableRawValueEnum E>
std::optional<E> Decoder::decodeRawValue(bool unknownMayBeAbsent) const {
  const std::string& text = expectString();
  if (auto value = fromRawValue<E>(text)) return value;
  constexpr UnknownRawValue rule = RawValues<E>::onUnknown;
  if constexpr (rule == UnknownRawValue::unknownCase) {
    return E{RawValues<E>::unknownCase};
  } else {
    if (rule == UnknownRawValue::absent && unknownMayBeAbsent) return std::nullopt;
    failUnknownRawValue(text);
  }
}

template <class K>
K Decoder::decodeMapKey(const std::string& key) const {
  if constexpr (std::same_as<K, std::string>) {
    return key;
  } else if constexpr (detail::IsOpenRawValue<K>::value) {
    return K::fromRawValue(key);
  } else {
    static_assert(detail::alwaysFalse<K>, "map keys decode as std::string or OpenRawValue<E>");
  }
}

template <class T>
T Decoder::decode() const {
  if constexpr (detail::IsOptional<T>::value) {
    using Value = typename T::value_type;
    if (isNull()) return std::nullopt;
    if constexpr (DecodableRawValueEnum<Value>) {
      return decodeRawValue<Value>(true);
    } else {
      return decode<Value>();
    }
  } else if constexpr (std::same_as<T, bool>) {
    const auto& node = present();
    if (!node.is_boolean()) failTypeMismatch("boolean");
    return *node.get_ptr<const nlohmann::json::boolean_t*>();
  } else if constexpr (detail::Integer<T>) {
    return decodeInteger<T>();
  } else if constexpr (std::floating_point<T>) {
    return decodeFloatingPoint<T>();
  } else if constexpr (std::same_as<T, std::string>) {
    // The document was handed over non-const (consuming), so it may be changed.
    if (consumes_) return std::move(const_cast<std::string&>(expectString()));
    return expectString();
  } else if constexpr (std::same_as<T, nlohmann::json>) {
    return present();  // any value, null included
  } else if constexpr (DecodableRawValueEnum<T>) {
    return *decodeRawValue<T>(false);
  } else if constexpr (detail::IsOpenRawValue<T>::value) {
    return T::fromRawValue(expectString());
  } else if constexpr (detail::IsVector<T>::value) {
    const auto& elements = expectArray().template get_ref<const nlohmann::json::array_t&>();
    T result;
    result.reserve(elements.size());
    for (const auto& element : elements) {
      result.push_back(child(element).decode<typename T::value_type>());
      // The document was handed over non-const (consuming), so it may be changed.
      if (consumes_) release(const_cast<nlohmann::json&>(element));
    }
    return result;
  } else if constexpr (detail::IsMap<T>::value) {
    T result;
    for (const auto& [key, member] : expectObject().template get_ref<const nlohmann::json::object_t&>()) {
      auto value = child(member).template decode<typename T::mapped_type>();
      result.emplace_hint(result.end(), decodeMapKey<typename T::key_type>(key), std::move(value));
    }
    return result;
  } else if constexpr (detail::IsSharedPtr<T>::value) {
    using Element = typename T::element_type;
    static_assert(detail::DecodableRecord<Element>, "shared records need static decode(const Decoder&)");
    present();
    auto decoded = Element::decode(*this);
    if constexpr (std::same_as<decltype(decoded), T>) {
      return decoded;
    } else {
      return std::make_shared<Element>(std::move(decoded));
    }
  } else if constexpr (detail::DecodableRecord<T>) {
    present();
    return T::decode(*this);
  } else {
    static_assert(detail::alwaysFalse<T>, "no decoding for this type: add static T decode(const Decoder&)");
  }
}

// The containers are walked directly rather than through nlohmann's
// iterators, which check the value's type at every step.
template <class F>
void Decoder::forEachElement(F&& f) const {
  for (const auto& element : expectArray().get_ref<const nlohmann::json::array_t&>()) f(child(element));
}

template <class F>
void Decoder::forEachMember(F&& f) const {
  for (const auto& [key, member] : expectObject().get_ref<const nlohmann::json::object_t&>()) f(key, child(member));
}

}  // namespace platform::coding
