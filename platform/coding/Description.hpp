#pragma once

#include "platform/coding/CodingTraits.hpp"
#include "platform/coding/OpenRawValue.hpp"
#include "platform/coding/RawValues.hpp"

#include <nlohmann/json.hpp>

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

namespace platform::coding {

namespace detail {

// A record describes itself with `std::string description() const`.
template <class T>
concept DescribableRecord = requires(const T& value) {
  { value.description() } -> std::convertible_to<std::string>;
};

}  // namespace detail

// A text in quotes with quotes, backslashes and control characters escaped, as
// texts print inside lists and optionals.
std::string quoted(std::string_view text);
// Shortest round-trip form, always with a fraction or exponent: 120.0, 0.25, 1e+16.
std::string describeNumber(double value);
std::string describeNumber(float value);

// How a value prints in a log description: texts as they are, booleans as
// true/false, absent values as nil, enumerations by case name, lists as
// ["a", b], maps as ["key": value] (empty [:]), records by their description().
template <class T>
std::string describe(const T& value);

// A present value in quotes, wrapped: Optional("abc"); nil when absent.
template <class T>
std::string optionalForm(const std::optional<T>& value);

// Builds the log text of a wire record:
//   Description("UserMessage").field("message", "hi").field("type", std::optional<int>{}).str()
//   == "UserMessage(\n message: hi,\n type: nil\n)"
class Description {
public:
  explicit Description(std::string_view typeName, std::string_view indent = " ");

  template <class T>
  Description& field(std::string_view name, const T& value) {
    return line(name, describe(value));
  }
  // A field whose value is already text, written as it is.
  Description& line(std::string_view name, std::string_view value);

  std::string str() const;

private:
  std::string text_;
  std::string indent_;
  bool hasFields_ = false;
};

namespace detail {

template <class T>
std::string describeElement(const T& value) {
  if constexpr (std::convertible_to<const T&, std::string_view>) {
    return platform::coding::quoted(value);
  } else {
    return describe(value);
  }
}

}  // namespace detail

template <class T>
std::string describe(const T& value) {
  if constexpr (detail::IsOptional<T>::value) {
    return value ? describe(*value) : std::string("nil");
  } else if constexpr (std::same_as<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (detail::Integer<T>) {
    return std::to_string(value);
  } else if constexpr (std::floating_point<T>) {
    return describeNumber(value);
  } else if constexpr (std::convertible_to<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (RawValueEnum<T>) {
    return std::string(caseName(value));
  } else if constexpr (detail::IsOpenRawValue<T>::value) {
    return std::string(value.rawValue());
  } else if constexpr (std::same_as<T, nlohmann::json>) {
    return value.dump();
  } else if constexpr (detail::IsVector<T>::value) {
    std::string text = "[";
    for (const auto& element : value) {
      if (text.size() > 1) text += ", ";
      text += detail::describeElement(element);
    }
    return text + "]";
  } else if constexpr (detail::IsMap<T>::value) {
    if (value.empty()) return "[:]";
    std::string text = "[";
    for (const auto& [key, element] : value) {
      if (text.size() > 1) text += ", ";
      text += detail::describeElement(key) + ": " + detail::describeElement(element);
    }
    return text + "]";
  } else if constexpr (detail::IsSharedPtr<T>::value) {
    return value ? describe(*value) : std::string("nil");
  } else if constexpr (detail::DescribableRecord<T>) {
    return value.description();
  } else {
    static_assert(detail::alwaysFalse<T>, "no description for this type: add std::string description() const");
  }
}

template <class T>
std::string optionalForm(const std::optional<T>& value) {
  if (!value) return "nil";
  return "Optional(" + detail::describeElement(*value) + ")";
}

}  // namespace platform::coding
