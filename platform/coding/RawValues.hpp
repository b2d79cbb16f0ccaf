#pragma once

#include <concepts>
#include <optional>
#include <string_view>

namespace platform::coding {

// One case of a text-valued enumeration: its wire text and, where it differs,
// the case name that log descriptions print.
template <class E>
struct RawValue {
  E value;
  std::string_view raw;
  std::string_view name = {};
};

// What decoding does with a text that matches no case.
enum class UnknownRawValue {
  unknownCase,  // the type's `unknownCase`
  absent,       // no value: an optional field stays absent
  fail,         // the record fails
};

// Specialise for each enumeration:
//   template <> struct RawValues<Sender> {
//       static constexpr std::array table{RawValue<Sender>{Sender::bot, "BOT", "bot"}, ...};
//       static constexpr UnknownRawValue onUnknown = UnknownRawValue::unknownCase;
//       static constexpr Sender unknownCase = Sender::unknown;  // only for that rule
//   };
// A type that keeps unmatched texts uses OpenRawValue<E> as its field type.
template <class E>
struct RawValues;

template <class E>
concept RawValueEnum = requires {
  RawValues<E>::table.size();
  { RawValues<E>::table[0].value } -> std::convertible_to<E>;
};

template <class E>
concept DecodableRawValueEnum = RawValueEnum<E> && requires {
  { RawValues<E>::onUnknown } -> std::convertible_to<UnknownRawValue>;
};

// Exact, case-sensitive match; any other text gives no value.
template <RawValueEnum E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
  for (const auto& entry : RawValues<E>::table) {
    if (entry.raw == text) return entry.value;
  }
  return std::nullopt;
}

template <RawValueEnum E>
constexpr std::string_view rawValue(E value) {
  for (const auto& entry : RawValues<E>::table) {
    if (entry.value == value) return entry.raw;
  }
  return {};
}

// The case name for descriptions; the raw value when the table gives no name.
template <RawValueEnum E>
constexpr std::string_view caseName(E value) {
  for (const auto& entry : RawValues<E>::table) {
    if (entry.value == value) return entry.name.empty() ? entry.raw : entry.name;
  }
  return {};
}

// For types with an `unknown` case: the matching case, or unknown.
template <RawValueEnum E>
requires requires { RawValues<E>::unknownCase; }
constexpr E fromRawValueOrUnknown(std::string_view text) {
  return fromRawValue<E>(text).value_or(RawValues<E>::unknownCase);
}

}  // namespace platform::coding
