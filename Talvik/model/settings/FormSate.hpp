#pragma once

#include "platform/coding/RawValues.hpp"

#include <array>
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

template <>
struct platform::coding::RawValues<talvik::FormSate> {
    using E = talvik::FormSate;
    static constexpr std::array table{
        RawValue<E>{E::active, "ACTIVE", "active"},
        RawValue<E>{E::submitted, "SUBMITTED", "submitted"},
        RawValue<E>{E::cancelled, "CANCELLED", "cancelled"},
        RawValue<E>{E::unanswered, "UNANSWERED", "unanswered"},
        RawValue<E>{E::errored, "ERRORED", "errored"},
    };
    // A state the backend may not send fails the record that holds it.
    static constexpr UnknownRawValue onUnknown = UnknownRawValue::fail;
};

namespace talvik {

// The case for a wire text (exact match), or nothing.
inline std::optional<FormSate> formSateFromRawValue(std::string_view text) {
    return platform::coding::fromRawValue<FormSate>(text);
}

}  // namespace talvik
