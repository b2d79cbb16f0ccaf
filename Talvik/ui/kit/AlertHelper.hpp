#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/text/TextInputTraits.hpp"

namespace talvik {

// Native alerts and action sheets over whatever the application shows, from
// any thread. Holds no state.
class AlertHelper {
public:
  using TextFields = std::vector<std::shared_ptr<ui::TextField>>;

  struct AlertButton {
    // Runs once the alert is gone, with the alert's text fields (none for an
    // action sheet).
    using Callback = std::function<void(const TextFields&)>;

    AlertButton(std::string buttonTitle, std::optional<ui::AlertActionStyle> buttonStyle = std::nullopt,
                Callback onChosen = nullptr)
        : title(std::move(buttonTitle)),
          style(buttonStyle.value_or(ui::AlertActionStyle::default_)),
          callback(std::move(onChosen)) {}

    std::string title;
    ui::AlertActionStyle style;
    Callback callback;
  };

  struct AlertTextField {
    AlertTextField(std::string placeholderText, std::optional<ui::KeyboardType> keyboard = std::nullopt)
        : placeholder(std::move(placeholderText)), keyboardType(keyboard.value_or(ui::KeyboardType::default_)) {}

    std::string placeholder;
    ui::KeyboardType keyboardType;
  };

  // Presents on a later turn of the main loop, over the top-most controller of
  // the key window; nothing is shown when there is no key window with a root
  // controller. Absent text fields are skipped; an action sheet takes none.
  static void showAlert(std::optional<std::string> message, std::optional<std::string> withTitle,
                        ui::AlertControllerStyle style, std::vector<AlertButton> buttons,
                        std::vector<std::optional<AlertTextField>> textFields = {});

  // An alert with one "OK" button that only closes it, as showAlert shows it.
  static void showOkAlert(std::string title, std::optional<std::string> message = std::nullopt);

  AlertHelper() = delete;
};

}  // namespace talvik
