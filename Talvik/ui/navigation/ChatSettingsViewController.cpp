/*
 * Shows the settings rows above two footer labels and carries out what the presenter asks. A
 * tapped row sends its option to the presenter, which answers by calling one of the show methods
 * or by restarting the chat. The sheets' buttons then lead to the deletion or to the transcript
 * screen. Closures reach the controller through weak links and do nothing once it is gone.
 */
#include "Talvik/ui/navigation/ChatSettingsViewController.hpp"

#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "Talvik/ui/kit/FrameworkBundle.hpp"
#include "Talvik/ui/navigation/DownloadChatViewController.hpp"
#include "Talvik/ui/navigation/LanguageViewController.hpp"
#include "Talvik/ui/navigation/ScreenParts.hpp"
#include "Talvik/ui/navigation/TalvikChatNavigationController.hpp"
#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/screens/NavigationController.hpp"
#include "platform/ui/screens/NavigationItem.hpp"

namespace talvik {

// Built on first use and then kept, because addOption needs the column before layoutContent places
// it; later calls return the same stack.
const std::shared_ptr<ui::StackView>& ChatSettingsViewController::buttonStackView() {
  if (!buttonStackView_) buttonStackView_ = makeButtonColumn(10);
  return buttonStackView_;
}

const std::shared_ptr<ui::Label>& ChatSettingsViewController::poweredByLabel() {
  if (!poweredByLabel_) poweredByLabel_ = makePoweredByLabel();
  return poweredByLabel_;
}

const std::shared_ptr<ui::Label>& ChatSettingsViewController::versionLabel() {
  if (!versionLabel_) versionLabel_ = makeVersionLabel();
  return versionLabel_;
}

void ChatSettingsViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  auto presenter = std::make_shared<ChatSettingsPresenter>(sharedAs<ChatSettingsViewController>(), chat_);
  // The presenter calls addOption from inside this call, so the rows are in the column before it
  // joins the view. They do not need presenter_ yet, as they look it up only when tapped.
  presenter->loadOptions();
  presenter_ = presenter;
  setTitle(localizedText(LocalizationKey::settingsHeader));
  view()->setBackgroundColor(ui::Color::white());
  navigationItem()->setBackButtonDisplayMode(ui::BackButtonDisplayMode::minimal);
  layoutContent();
}

void ChatSettingsViewController::layoutContent() {
  auto& root = view();
  auto stack = buttonStackView();
  auto footer = poweredByLabel();
  auto version = versionLabel();
  // All three views enter the root first, since the constraints below tie them to it and to each
  // other.
  addConstrainedSubviews(*root, {stack, footer, version});
  layOutMenuColumn(*root, *stack, *footer, 8);
  spanWidth(*version, *root);
  // The footer is stacked from the bottom up. With a version label 20 points tall, its lower edge
  // is 16 above the safe area's bottom and the powered-by label ends 16 + 20 + 8 = 44 above it.
  ui::LayoutConstraint::activate({
      footer->bottomAnchor().equalTo(version->topAnchor(), -8),
      version->bottomAnchor().equalTo(root->safeAreaLayoutGuide()->bottomAnchor(), -16),
  });
}

void ChatSettingsViewController::addOption(const std::string& title, const std::string& iconName,
                                           ChatSettingsOption option) {
  // The controller owns the column, the column its buttons and each button its closure, so a
  // strong capture would form a cycle and keep the screen alive.
  auto button = makeRowButton(title, [weakSelf = ui::Weak<ChatSettingsViewController>(this), option] {
    auto self = weakSelf.lock();
    if (self && self->presenter_) self->presenter_->didSelect(option);
  });
  button->setImage(frameworkImage(iconName));
  buttonStackView()->addArrangedSubview(button);
}

void ChatSettingsViewController::showDeleteConfirmation() {
  auto sheet = ui::AlertController::make(localizedText(LocalizationKey::deleteText), std::nullopt,
                                         ui::AlertControllerStyle::actionSheet);
  // Deletion starts only from this button; the cancel action below has no handler and leaves the
  // chat as it is.
  sheet->addAction(ui::AlertAction::make(localizedText(LocalizationKey::deleteButton),
                                         ui::AlertActionStyle::destructive,
                                         [weakSelf = ui::Weak<ChatSettingsViewController>(this)](ui::AlertAction&) {
                                           auto self = weakSelf.lock();
                                           if (self && self->presenter_) self->presenter_->deleteChatLog();
                                         }));
  sheet->addAction(ui::AlertAction::make(localizedText(LocalizationKey::cancelButton), ui::AlertActionStyle::cancel));
  presentSheet(sheet);
}

void ChatSettingsViewController::showDownloadFormatPicker() {
  auto sheet = ui::AlertController::make(localizedText(LocalizationKey::downloadButton),
                                         localizedText(LocalizationKey::downloadFormatText),
                                         ui::AlertControllerStyle::actionSheet);
  // Each pair gives one button and the format it passes on, so "JSON" opens the transcript with
  // DownloadFormat::json. The closure copies the format under its own name, because structured
  // bindings could not be captured directly before C++20.
  for (auto [title, format] : {std::pair{"HTML", DownloadFormat::html}, std::pair{"JSON", DownloadFormat::json}}) {
    sheet->addAction(ui::AlertAction::make(
        title, ui::AlertActionStyle::default_,
        [weakSelf = ui::Weak<ChatSettingsViewController>(this), format = format](ui::AlertAction&) {
          if (auto self = weakSelf.lock()) self->showTranscript(format);
        }));
  }
  sheet->addAction(ui::AlertAction::make(localizedText(LocalizationKey::cancelButton), ui::AlertActionStyle::cancel));
  presentSheet(sheet);
}

// Sheets point at the column of rows where they show as popovers.
void ChatSettingsViewController::presentSheet(const std::shared_ptr<ui::AlertController>& sheet) {
  // The anchor has to be set before presenting. Where the sheet has no popover controller, the
  // step is skipped.
  if (auto popover = sheet->popoverPresentationController()) popover->setSourceView(buttonStackView());
  present(sheet, true);
}

void ChatSettingsViewController::showTranscript(DownloadFormat format) {
  // The transcript opens on the same stack as this screen, so going back returns to the settings;
  // outside a navigation controller the choice has no effect.
  if (auto navigation = navigationController()) {
    navigation->pushViewController(std::make_shared<DownloadChatViewController>(format), true);
  }
}

void ChatSettingsViewController::showLanguageScreen() {
  if (auto navigation = navigationController()) {
    navigation->pushViewController(std::make_shared<LanguageViewController>(chat_), true);
  }
}

void ChatSettingsViewController::returnToChat() {
  // showChatViewController belongs to this particular navigation controller, so inside a different
  // kind, or none, the cast gives null and the screen stays.
  auto navigation = std::dynamic_pointer_cast<TalvikChatNavigationController>(navigationController());
  if (!navigation) return;
  navigation->showChatViewController(1);
  // Popping to the root removes the settings screen along with anything pushed above it, not just
  // the top screen.
  navigation->popToRootViewController(true);
}

}  // namespace talvik
