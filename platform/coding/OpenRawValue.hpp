#pragma once

#include "platform/coding/RawValues.hpp"

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform::coding {

// A text-valued enumeration with an open case: one of the known cases of E, or
// the unmatched text kept as it came. Building one never fails.
template <RawValueEnum E>
class OpenRawValue {
public:
  OpenRawValue(E known) : known_(known) {}  // implicit: a known case is already a value of this type

  static OpenRawValue fromRawValue(std::string_view text) {
    if (auto known = platform::coding::fromRawValue<E>(text)) return OpenRawValue(*known);
    return OpenRawValue(std::string(text));
  }

  bool isKnown() const noexcept { return known_.has_value(); }
  const std::optional<E>& known() const noexcept { return known_; }
  // The wire text: the case's raw value, or the unmatched text.
  std::string_view rawValue() const {
    return known_ ? platform::coding::rawValue(*known_) : std::string_view(unknownText_);
  }

  friend bool operator==(const OpenRawValue&, const OpenRawValue&) = default;
  friend auto operator<=>(const OpenRawValue&, const OpenRawValue&) = default;

private:
  explicit OpenRawValue(std::string unknownText) : unknownText_(std::move(unknownText)) {}

  std::optional<E> known_;
  std::string unknownText_;  // empty for a known case
};

}  // namespace platform::coding
