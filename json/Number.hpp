#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace json {

enum class ComparisonResult { ascending = -1, same = 0, descending = 1 };

// A boxed number that remembers how it was stored, so a boolean is never
// mistaken for the integer 1. Reading it as another width follows the C
// conversion rules for the stored kind.
class Number {
public:
  enum class Kind { boolean, int8, uint8, int16, uint16, int32, uint32, int64, uint64, float32, float64 };

  Number() = default;  // the integer 0
  Number(bool value) : kind_(Kind::boolean), bits_{.u = value ? 1U : 0U} {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) Number(T value) : kind_(integerKind<T>()) {
    if constexpr (std::is_signed_v<T>) {
      bits_.i = value;
    } else {
      bits_.u = value;
    }
  }
  Number(float value) : kind_(Kind::float32), bits_{.d = value} {}
  Number(double value) : kind_(Kind::float64), bits_{.d = value} {}

  // The number written at the start of the text (sign, digits, fraction,
  // exponent); nothing when the text does not start with one. Integral text
  // that fits gives a 64-bit integer, anything else a double.
  static std::optional<Number> decimal(std::string_view text);

  Kind kind() const { return kind_; }
  // One letter per storage kind ("B" for a boolean, "q" for a 64-bit integer,
  // "d" for a double ...).
  std::string_view typeCode() const;
  bool isInteger() const { return kind_ != Kind::float32 && kind_ != Kind::float64; }
  bool isFinite() const;

  bool boolValue() const;
  std::int8_t charValue() const { return as<std::int8_t>(); }
  std::uint8_t unsignedCharValue() const { return as<std::uint8_t>(); }
  std::int16_t shortValue() const { return as<std::int16_t>(); }
  std::uint16_t unsignedShortValue() const { return as<std::uint16_t>(); }
  std::int32_t intValue() const { return as<std::int32_t>(); }
  std::uint32_t unsignedIntValue() const { return as<std::uint32_t>(); }
  std::int64_t integerValue() const { return as<std::int64_t>(); }
  std::uint64_t unsignedIntegerValue() const { return as<std::uint64_t>(); }
  std::int64_t longLongValue() const { return as<std::int64_t>(); }
  std::uint64_t unsignedLongLongValue() const { return as<std::uint64_t>(); }
  float floatValue() const { return as<float>(); }
  double doubleValue() const { return as<double>(); }

  // Integers in decimal, a boolean as "1" or "0", fractions as the shortest
  // text that reads back as the same number at the stored width.
  std::string stringValue() const;

  // Numeric comparison across storage kinds; NaN sorts below every other
  // number and equals itself, so the order is total.
  ComparisonResult compare(const Number& other) const;

  // Numbers are equal when they compare as the same, whatever their kinds.
  friend bool operator==(const Number& a, const Number& b) { return a.compare(b) == ComparisonResult::same; }

  template <typename T>
  T as() const;

private:
  template <typename T>
  static constexpr Kind integerKind() {
    constexpr bool s = std::is_signed_v<T>;
    if constexpr (sizeof(T) == 1) {
      return s ? Kind::int8 : Kind::uint8;
    } else if constexpr (sizeof(T) == 2) {
      return s ? Kind::int16 : Kind::uint16;
    } else if constexpr (sizeof(T) == 4) {
      return s ? Kind::int32 : Kind::uint32;
    } else {
      static_assert(sizeof(T) == 8, "128-bit integers are not stored");
      return s ? Kind::int64 : Kind::uint64;
    }
  }
  bool isSigned() const;
  template <typename T>
  static T saturatingTruncation(double value) {
    using Limits = std::numeric_limits<T>;
    if (std::isnan(value)) {
      return 0;
    }
    // Powers of two are exact doubles, so these bounds are exact for every width.
    const double upper = std::ldexp(1.0, Limits::digits);
    if (value >= upper) {
      return Limits::max();
    }
    if (value <= static_cast<double>(Limits::min())) {
      return Limits::min();
    }
    return static_cast<T>(value);
  }

  Kind kind_ = Kind::int64;
  union Bits {
    std::int64_t i;
    std::uint64_t u;
    double d;
  } bits_{.i = 0};
};

template <typename T>
T Number::as() const {
  if constexpr (std::is_floating_point_v<T>) {
    if (!isInteger()) {
      return static_cast<T>(bits_.d);
    }
    return isSigned() ? static_cast<T>(bits_.i) : static_cast<T>(bits_.u);
  } else {
    if (isInteger()) {
      return isSigned() ? static_cast<T>(bits_.i) : static_cast<T>(bits_.u);
    }
    // Truncation toward zero; out of range the value saturates at the
    // target's limits and NaN reads as 0, so no read is undefined.
    return saturatingTruncation<T>(bits_.d);
  }
}

}  // namespace json
