/*
 * Reads numbers from decimal text, prints them and orders them across storage kinds. Signed
 * integer kinds live in bits_.i, booleans and unsigned kinds in bits_.u, and both floating kinds
 * in bits_.d, so the kind decides how the bits are read. decimal() builds only int64, uint64 or
 * float64 values; compare() supplies the ordering that operator== relies on.
 */
#include "json/Number.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace json {

namespace {

// NaN is neither below nor above anything and would come out as same, so compare() deals with it
// first.
template <typename T>
ComparisonResult threeWay(T a, T b) {
  if (a < b) {
    return ComparisonResult::ascending;
  }
  return a > b ? ComparisonResult::descending : ComparisonResult::same;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Measures the numeric prefix by hand, then lets from_chars convert just that part: "12abc" gives
// 12 and "-3.5e2x" gives -350.
std::optional<Number> Number::decimal(std::string_view text) {
  std::size_t end = 0;
  if (end < text.size() && (text[end] == '+' || text[end] == '-')) {
    ++end;
  }
  const std::size_t digitsStart = end;
  while (end < text.size() && isDigit(text[end])) {
    ++end;
  }
  bool integral = true;
  std::size_t digitCount = end - digitsStart;
  if (end < text.size() && text[end] == '.') {
    const std::size_t fractionStart = ++end;
    while (end < text.size() && isDigit(text[end])) {
      ++end;
    }
    digitCount += end - fractionStart;
    integral = false;
  }
  // Digits on either side of the point are enough, so ".5" and "5." pass while "-" and "." do not.
  if (digitCount == 0) {
    return std::nullopt;
  }
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
      ++exponent;
    }
    // An exponent counts only with a digit in it: "2e+" stops before the e and stays the integer
    // 2.
    if (exponent < text.size() && isDigit(text[exponent])) {
      while (exponent < text.size() && isDigit(text[exponent])) {
        ++exponent;
      }
      end = exponent;
      integral = false;
    }
  }
  std::string_view number = text.substr(0, end);
  // from_chars accepts a leading minus but no plus.
  if (!number.empty() && number.front() == '+') {
    number.remove_prefix(1);
  }
  if (integral) {
    std::int64_t signedValue = 0;
    if (auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), signedValue);
        ec == std::errc{} && p == number.data() + number.size()) {
      return Number(signedValue);
    }
    // Reached when int64 is too small: 9223372036854775808 fits here, whereas 18446744073709551616
    // and negatives below the int64 minimum go on to double.
    std::uint64_t unsignedValue = 0;
    if (auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), unsignedValue);
        ec == std::errc{} && p == number.data() + number.size()) {
      return Number(unsignedValue);
    }
  }
  double value = 0;
  const std::errc error = std::from_chars(number.data(), number.data() + number.size(), value).ec;
  // from_chars leaves value untouched in this case, so it is set from the exponent's sign:
  // "-1e400" becomes negative infinity and "1e-400" zero.
  if (error == std::errc::result_out_of_range) {
    // Too large in magnitude becomes infinite, too small becomes zero.
    const std::size_t exponent = number.find_first_of("eE");
    const bool tiny = exponent != std::string_view::npos && number.substr(exponent + 1).starts_with('-');
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    if (number.starts_with('-')) {
      value = -value;
    }
  } else if (error != std::errc{}) {
    return std::nullopt;
  }
  return Number(value);
}

std::string_view Number::typeCode() const {
  switch (kind_) {
    case Kind::boolean: return "B";
    case Kind::int8: return "c";
    case Kind::uint8: return "C";
    case Kind::int16: return "s";
    case Kind::uint16: return "S";
    case Kind::int32: return "i";
    case Kind::uint32: return "I";
    case Kind::int64: return "q";
    case Kind::uint64: return "Q";
    case Kind::float32: return "f";
    case Kind::float64: return "d";
  }
  return "";
}

bool Number::isSigned() const {
  switch (kind_) {
    case Kind::int8:
    case Kind::int16:
    case Kind::int32:
    case Kind::int64:
    case Kind::float32:
    case Kind::float64: return true;
    default: return false;
  }
}

bool Number::isFinite() const { return isInteger() || std::isfinite(bits_.d); }

bool Number::boolValue() const {
  if (isInteger()) {
    return bits_.u != 0;
  }
  // -0.0 is false, and NaN, being unequal to zero, is true.
  return bits_.d != 0.0;
}

std::string Number::stringValue() const {
  char buffer[64];
  std::to_chars_result result{};
  if (kind_ == Kind::float32) {
    // Narrowed back to float before printing, so 0.1f gives 0.1 and not the longer digits of its
    // double value.
    result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(bits_.d));
  } else if (kind_ == Kind::float64) {
    result = std::to_chars(buffer, buffer + sizeof buffer, bits_.d);
  } else if (isSigned()) {
    result = std::to_chars(buffer, buffer + sizeof buffer, bits_.i);
  } else {
    result = std::to_chars(buffer, buffer + sizeof buffer, bits_.u);
  }
  return std::string(buffer, result.ptr);
}

ComparisonResult Number::compare(const Number& other) const {
  if (isInteger() && other.isInteger()) {
    if (isSigned() && other.isSigned()) {
      return threeWay(bits_.i, other.bits_.i);
    }
    // Signs are settled before the unsigned comparison below; otherwise -1 would count as
    // 18446744073709551615 and sort above an unsigned 5.
    if (isSigned() && bits_.i < 0) {
      return ComparisonResult::ascending;
    }
    if (other.isSigned() && other.bits_.i < 0) {
      return ComparisonResult::descending;
    }
    return threeWay(bits_.u, other.bits_.u);
  }
  const bool nan = !isInteger() && std::isnan(bits_.d);
  const bool otherNaN = !other.isInteger() && std::isnan(other.bits_.d);
  if (nan || otherNaN) {
    if (nan && otherNaN) {
      return ComparisonResult::same;
    }
    return nan ? ComparisonResult::ascending : ComparisonResult::descending;
  }
  // A long double holds every 64-bit integer and every double exactly.
  return threeWay(as<long double>(), other.as<long double>());
}

}  // namespace json
