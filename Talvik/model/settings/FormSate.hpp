#pragma once

#include "Talvik/model/WireCases.hpp"

#include <optional>
#include <string_view>

namespace talvik {

// Where a form stands in the chat; also the state a submission reports.
enum class FormSate {
  active,
  submitted,
  cancelled,
  unanswered,
  errored,
};

}  // namespace talvik

// A state the backend may not send fails the record that holds it.
template <>
struct platform::coding::RawValues<talvik::FormSate>
    : talvik::WireCases<talvik::FormSate, "active submitted cancelled unanswered errored", WireSpelling::upperCase,
                        UnknownRawValue::fail> {};

namespace talvik {

// The case for a wire text (exact match), or nothing.
inline std::optional<FormSate> formSateFromRawValue(std::string_view text) {
  return platform::coding::fromRawValue<FormSate>(text);
}

}  // namespace talvik
