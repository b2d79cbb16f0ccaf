#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "json/Object.hpp"

namespace talvik {

// Any JSON value of a channel event's data, decoded by trying, in order, a
// whole number, a text, a floating-point number, a Boolean, an array, an
// object and null; the first that fits wins (120 is `int`, 1.5 `double`).
class CustomDecodableType {
public:
  struct Null {
    friend bool operator==(Null, Null) = default;
  };
  using Array = std::vector<CustomDecodableType>;
  using Dictionary = std::map<std::string, CustomDecodableType>;
  using Value = std::variant<std::int64_t, std::string, double, bool, Array, Dictionary, Null>;

  CustomDecodableType() : value_(Null{}) {}
  CustomDecodableType(Value value) : value_(std::move(value)) {}  // NOLINT: a case is a value of the type

  static CustomDecodableType int_(std::int64_t value) { return {Value(value)}; }
  static CustomDecodableType string(std::string value) { return {Value(std::move(value))}; }
  static CustomDecodableType double_(double value) { return {Value(value)}; }
  static CustomDecodableType bool_(bool value) { return {Value(value)}; }
  static CustomDecodableType array(Array value) { return {Value(std::move(value))}; }
  static CustomDecodableType dictionary(Dictionary value) { return {Value(std::move(value))}; }
  static CustomDecodableType null() { return {Value(Null{})}; }

  // The decoded form of a parsed JSON value.
  static CustomDecodableType decode(const json::Object& value);
  static CustomDecodableType decode(const nlohmann::json& value);
  // The decoded form of JSON text holding an array or an object, read straight
  // from the text; nothing when the platform's JSON reader would refuse it.
  static std::optional<CustomDecodableType> parse(std::string_view text);
  static Dictionary decodeDictionary(const json::Object::Dictionary& members);

  // The JSON value this decodes from (whole numbers as integers).
  nlohmann::json json() const;

  const Value& value() const { return value_; }
  Value& mutableValue() { return value_; }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&value_);
  }

  friend bool operator==(const CustomDecodableType&, const CustomDecodableType&) = default;

private:
  Value value_;
};

std::string describe(const CustomDecodableType& value);

}  // namespace talvik
