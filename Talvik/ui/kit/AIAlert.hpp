#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Talvik/ui/kit/AlertHelper.hpp"

namespace talvik {

// Native alerts and action sheets for hosts: shown over the top-most
// controller of the key window on a later turn of the main loop, from any
// thread. Nothing is shown without a key window that has a root controller.
// Presents the way the library's own AlertHelper does.
class AIAlert {
public:
  using TextFields = AlertHelper::TextFields;
  using AlertTextField = AlertHelper::AlertTextField;

  struct AlertButton : AlertHelper::AlertButton {
    using AlertHelper::AlertButton::AlertButton;

    static AlertButton okay() { return AlertButton("Okay", ui::AlertActionStyle::default_); }
    static AlertButton cancel() { return AlertButton("Cancel", ui::AlertActionStyle::cancel); }
    static AlertButton discard() { return AlertButton("Discard", ui::AlertActionStyle::cancel); }
    static AlertButton yes(Callback callback) {
      return AlertButton("Yes", ui::AlertActionStyle::default_, std::move(callback));
    }
    static AlertButton no(Callback callback) {
      return AlertButton("No", ui::AlertActionStyle::default_, std::move(callback));
    }
  };

  // The variadic form: absent text fields are left out, the rest keep their order.
  static void displayNativeMessage(std::optional<std::string> message, std::optional<std::string> withTitle,
                                   ui::AlertControllerStyle style, std::vector<AlertButton> buttons,
                                   std::vector<std::optional<AlertTextField>> textFields);
  // The list form: the text fields as they are.
  static void displayNativeMessage(std::optional<std::string> message, std::optional<std::string> withTitle,
                                   ui::AlertControllerStyle style, std::vector<AlertButton> buttons,
                                   std::optional<std::vector<AlertTextField>> textFields = std::nullopt);

  AIAlert() = delete;
};

}  // namespace talvik
