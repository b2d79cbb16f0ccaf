/*
 * Converts the arguments of two alert calls and forwards them to AlertHelper::showAlert, the list
 * form by way of the other.
 */
#include "Talvik/ui/kit/AIAlert.hpp"

namespace talvik {

void AIAlert::displayNativeMessage(std::optional<std::string> message, std::optional<std::string> withTitle,
                                   ui::AlertControllerStyle style, std::vector<AlertButton> buttons,
                                   std::vector<std::optional<AlertTextField>> textFields) {
  // Copies only the base part of each button, which loses nothing while the derived type adds no
  // data.
  std::vector<AlertHelper::AlertButton> helperButtons(buttons.begin(), buttons.end());
  AlertHelper::showAlert(std::move(message), std::move(withTitle), style, std::move(helperButtons),
                         std::move(textFields));
}

void AIAlert::displayNativeMessage(std::optional<std::string> message, std::optional<std::string> withTitle,
                                   ui::AlertControllerStyle style, std::vector<AlertButton> buttons,
                                   std::optional<std::vector<AlertTextField>> textFields) {
  std::vector<std::optional<AlertTextField>> fields;
  if (textFields) fields.assign(textFields->begin(), textFields->end());
  // The element type of fields selects the other overload, so this does not call itself.
  displayNativeMessage(std::move(message), std::move(withTitle), style, std::move(buttons), std::move(fields));
}

}  // namespace talvik
