/*
 * Shows that the chat could not start and offers to try again. The label and button are made on
 * first use and laid out when the view loads, after which the retry action is attached. A tap asks
 * the client source for a client, loads its settings and connects once they have arrived; without
 * a client the tap does nothing.
 */
#include "Talvik/ui/navigation/ErrorViewController.hpp"

#include "Talvik/api/appearance/HexColor.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/ui/kit/ControlActions.hpp"
#include "Talvik/ui/navigation/ScreenParts.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

// Stores the function, not its result, so the client is looked up at each tap.
ErrorViewController::ErrorViewController() : client_(&TalvikChatClient::shared) {}

ErrorViewController::ErrorViewController(std::optional<std::string> nibName, std::optional<std::string> bundle)
    : ui::ViewController(std::move(nibName), std::move(bundle)), client_(&TalvikChatClient::shared) {}

const std::shared_ptr<ui::Label>& ErrorViewController::titleLabel() {
  // Made on the first call and kept, so the label can be reached before the view loads.
  if (!titleLabel_) {
    titleLabel_ = ui::Label::make();
    titleLabel_->setText("Failed to start chat.");
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setTextColor(colorFromHexString("#6A778A"));
    titleLabel_->setTextAlignment(ui::TextAlignment::center);
    titleLabel_->setFont(ui::Font::preferred(ui::TextStyle::subheadline));
  }
  return titleLabel_;
}

const std::shared_ptr<ActionButton>& ErrorViewController::retryButton() {
  if (!retryButton_) {
    retryButton_ = ActionButton::make();
    retryButton_->setTitle("Try again");
  }
  return retryButton_;
}

void ErrorViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  auto& root = view();
  root->setBackgroundColor(ThemeManager::shared()->currentTheme()->background());

  auto title = titleLabel();
  auto retry = retryButton();
  addConstrainedSubviews(*root, {title, retry});
  auto& readable = root->readableContentGuide();
  // The button is inset by 16 on both sides: a readable width of 400 leaves it 368.
  ui::LayoutConstraint::activate({
      title->topAnchor().equalTo(root->safeAreaLayoutGuide()->topAnchor(), 120),
      title->widthAnchor().equalTo(readable->widthAnchor()),
      title->centerXAnchor().equalTo(root->centerXAnchor()),
      retry->topAnchor().equalTo(title->bottomAnchor(), 24),
      retry->leadingAnchor().equalTo(readable->leadingAnchor(), 16),
      retry->trailingAnchor().equalTo(readable->trailingAnchor(), -16),
      retry->centerXAnchor().equalTo(root->centerXAnchor()),
      retry->heightAnchor().equalToConstant(52),
  });

  installRetryAction();
  installCloseBarButton(*this);
}

// Loads the settings and connects again; the screen stays up and shows
// nothing of the outcome (the client refuses a second connect in progress).
void ErrorViewController::installRetryAction() {
  auto& retry = *retryButton();
  // Clears earlier handlers first, so that installing again does not make one tap retry twice.
  removeAllEventHandlers(retry);
  addAction(retry, ui::ControlEvents::primaryActionTriggered, [weakSelf = ui::Weak<ErrorViewController>(this)] {
    auto self = weakSelf.lock();
    if (!self) return;
    auto client = self->client_();
    if (!client) return;
    // connectChat() waits for the settings; if loading them fails it is not called. The weak
    // pointer keeps this callback from holding on to the client while the load is pending.
    client->loadSettings().whenFulfilled(promisesQueue(), [weakClient = std::weak_ptr<TalvikChatClient>(client)] {
      if (auto started = weakClient.lock()) started->connectChat();
    });
  });
}

void ErrorViewController::closeButtonTapped() { dismiss(true); }

}  // namespace talvik
