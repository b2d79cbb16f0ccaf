#pragma once

#include <concepts>

namespace talvik {

// A form control configured from a plain record of optional settings: an
// absent setting leaves that aspect of the control as it is.
template <class Control>
concept ComponentBase = requires(Control& control, const typename Control::Input& input) {
  { control.configure(input) } -> std::same_as<void>;
};

}  // namespace talvik
