#include "Talvik/api/CustomDecodableType.hpp"

#include <cmath>

#include "platform/coding/Description.hpp"

namespace talvik {

namespace {

// A whole number is one that reads back unchanged as a 64-bit integer.
CustomDecodableType decodeNumber(const json::Number& number) {
  using Kind = json::Number::Kind;
  if (number.kind() == Kind::boolean) return CustomDecodableType::bool_(number.boolValue());
  if (number.kind() == Kind::uint64) {
    const auto value = number.unsignedIntegerValue();
    if (value <= static_cast<std::uint64_t>(INT64_MAX)) return CustomDecodableType::int_(static_cast<std::int64_t>(value));
    return CustomDecodableType::double_(number.doubleValue());
  }
  if (number.isInteger()) return CustomDecodableType::int_(number.integerValue());
  const double value = number.doubleValue();
  constexpr double limit = 9223372036854775808.0;  // 2^63
  if (std::isfinite(value) && std::trunc(value) == value && value >= -limit && value < limit) {
    return CustomDecodableType::int_(static_cast<std::int64_t>(value));
  }
  return CustomDecodableType::double_(value);
}

}  // namespace

CustomDecodableType CustomDecodableType::decode(const json::Object& value) {
  if (const auto* number = value.number()) return decodeNumber(*number);
  if (const auto* text = value.string()) return string(*text);
  if (const auto* elements = value.array()) {
    Array decoded;
    decoded.reserve(elements->size());
    for (const auto& element : *elements) decoded.push_back(decode(element));
    return array(std::move(decoded));
  }
  if (const auto* members = value.dictionary()) return dictionary(decodeDictionary(*members));
  return null();
}

CustomDecodableType::Dictionary CustomDecodableType::decodeDictionary(const json::Object::Dictionary& members) {
  Dictionary decoded;
  for (const auto& [key, member] : members) decoded.emplace_hint(decoded.end(), key, decode(member));
  return decoded;
}

namespace {

struct Describer {
  std::string operator()(std::int64_t v) const { return "int(" + std::to_string(v) + ")"; }
  std::string operator()(const std::string& v) const { return "string(" + platform::coding::quoted(v) + ")"; }
  std::string operator()(double v) const { return "double(" + platform::coding::describeNumber(v) + ")"; }
  std::string operator()(bool v) const { return std::string("bool(") + (v ? "true" : "false") + ")"; }
  std::string operator()(const CustomDecodableType::Array& v) const {
    std::string out = "array([";
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + describe(v[i]);
    return out + "])";
  }
  std::string operator()(const CustomDecodableType::Dictionary& v) const {
    if (v.empty()) return "dictionary([:])";
    std::string out = "dictionary([";
    bool first = true;
    for (const auto& [key, member] : v) {
      out += (first ? "" : ", ") + platform::coding::quoted(key) + ": " + describe(member);
      first = false;
    }
    return out + "])";
  }
  std::string operator()(CustomDecodableType::Null) const { return "null"; }
};

}  // namespace

std::string describe(const CustomDecodableType& value) { return std::visit(Describer{}, value.value()); }

}  // namespace talvik
