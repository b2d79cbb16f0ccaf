/*
 * Turns the description of an alert into a native controller and shows it. showOkAlert goes
 * through showAlert, which drops absent text fields and moves everything into a closure for the
 * main queue; there present finds a presenter, builds the alert and shows it. The closure owns its
 * data, so nothing of the caller's has to outlive the call.
 */
#include "Talvik/ui/kit/AlertHelper.hpp"

#include "Talvik/core/QueueExecutor.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/text/TextField.hpp"

namespace talvik {

namespace {

void present(const std::optional<std::string>& message, const std::optional<std::string>& title,
             ui::AlertControllerStyle style, const std::vector<AlertHelper::AlertButton>& buttons,
             const std::vector<AlertHelper::AlertTextField>& textFields) {
  auto presenter = ui::Application::shared().topMostViewController();
  if (!presenter) return;

  auto alert = ui::AlertController::make(title, message, style);
  if (style == ui::AlertControllerStyle::alert) {
    for (const auto& field : textFields) {
      // The closure refers to an element of textFields, so it is valid only while present runs.
      alert->addTextField([&field](ui::TextField& textField) {
        textField.setPlaceholder(field.placeholder);
        textField.setKeyboardType(field.keyboardType);
      });
    }
  }
  // The toolkit dismisses the alert before it runs an action's handler.
  std::weak_ptr<ui::AlertController> weakAlert = alert;
  // The handler holds the alert weakly, because the alert owns its actions and a strong capture
  // would close a cycle. If the alert is already gone, the callback gets an empty list.
  for (const auto& button : buttons) {
    alert->addAction(
        ui::AlertAction::make(button.title, button.style, [weakAlert, callback = button.callback](ui::AlertAction&) {
          if (!callback) return;
          auto shown = weakAlert.lock();
          callback(shown ? shown->textFields() : AlertHelper::TextFields{});
        }));
  }
  // No source view is passed in, so a popover is anchored to the presenter's whole view.
  if (auto popover = alert->popoverPresentationController()) {
    popover->setSourceView(presenter->view());
    popover->setSourceRect(presenter->view()->bounds());
  }
  presenter->present(alert, true);
}

}  // namespace

void AlertHelper::showAlert(std::optional<std::string> message, std::optional<std::string> withTitle,
                            ui::AlertControllerStyle style, std::vector<AlertButton> buttons,
                            std::vector<std::optional<AlertTextField>> textFields) {
  std::vector<AlertTextField> presentFields;
  // The callback sees only the fields that remain: from {name, absent, email} it gets two, with
  // email at index 1.
  for (auto& field : textFields) {
    if (field) presentFields.push_back(std::move(*field));
  }
  runOnMain([message = std::move(message), title = std::move(withTitle), style, buttons = std::move(buttons),
             fields = std::move(presentFields)] { present(message, title, style, buttons, fields); });
}

void AlertHelper::showOkAlert(std::string title, std::optional<std::string> message) {
  // The argument order differs here: showAlert takes the message first, then the title.
  showAlert(std::move(message), std::move(title), ui::AlertControllerStyle::alert,
            {AlertButton("OK", ui::AlertActionStyle::default_)});
}

}  // namespace talvik
