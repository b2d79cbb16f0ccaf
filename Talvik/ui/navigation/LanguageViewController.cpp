/*
 * Lists the chat's languages as buttons and restarts the conversation in the one the user
 * confirms. The session's shared state supplies both the list and the current code. A tap on
 * another language leads through a confirmation alert to changeLanguage(), which covers the screen
 * with the loader and asks the client to restart; success and failure both end in
 * finishLanguageChange(). Screen work in that chain is sent to the main thread, and callbacks hold
 * the screen weakly because it may be closed before they run.
 */
#include "Talvik/ui/navigation/LanguageViewController.hpp"

#include "Talvik/api/appearance/HexColor.hpp"
#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/ui/kit/AlertHelper.hpp"
#include "Talvik/ui/kit/Loader.hpp"
#include "Talvik/ui/kit/MadeOnce.hpp"
#include "Talvik/ui/navigation/ScreenParts.hpp"
#include "Talvik/ui/navigation/TalvikChatNavigationController.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

namespace {

// The overlay goes in every case; on success the chat screen comes back, on
// failure the user stays here and may try again.
void finishLanguageChange(const ui::Weak<LanguageViewController>& weakScreen, bool succeeded) {
  // Comes before the checks of the outcome and of the screen: the loader is shared, so it has to
  // go even when this screen is already gone.
  Loader::shared().hide();
  if (!succeeded) {
    AlertHelper::showAlert(localizedText(LocalizationKey::uploadFileFailed),
                           localizedText(LocalizationKey::changeLanguageButton), ui::AlertControllerStyle::alert,
                           {AlertHelper::AlertButton(localizedText(LocalizationKey::confirmActionButton))});
    return;
  }
  auto screen = weakScreen.lock();
  if (!screen) return;
  // Pops only inside the chat's own navigation controller; with another container, or none, the
  // cast yields null and the screen stays.
  if (auto chat = std::dynamic_pointer_cast<TalvikChatNavigationController>(screen->navigationController())) {
    chat->popToRootViewController(true);
  }
}

}  // namespace

const std::shared_ptr<ui::StackView>& LanguageViewController::buttonStackView() {
  if (!buttonStackView_) buttonStackView_ = makeButtonColumn(12);
  return buttonStackView_;
}

const std::shared_ptr<ui::Label>& LanguageViewController::infoLabel() {
  return madeOnce(infoLabel_, [&](ui::Label& infoLabel) {
    infoLabel.setText(localizedText(LocalizationKey::changeLanguageText));
    infoLabel.setNumberOfLines(0);
    infoLabel.setTextColor(colorFromHexString("#6A778A"));
    infoLabel.setTextAlignment(ui::TextAlignment::center);
    infoLabel.setFont(ui::Font::preferred(ui::TextStyle::subheadline));
  });
}

const std::shared_ptr<ui::Label>& LanguageViewController::poweredByLabel() {
  if (!poweredByLabel_) poweredByLabel_ = makePoweredByLabel();
  return poweredByLabel_;
}

std::string LanguageViewController::currentLanguageCode() const {
  // Read from the session at each call rather than cached, so the answer follows the shared state.
  return chat_.session->sharedState()->languageCode().value_or("en");
}

void LanguageViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::white());
  setTitle(localizedText(LocalizationKey::changeLanguageButton));
  layoutContent();
  // The buttons must exist before updateButtonStyles(), which goes through the map they fill.
  for (const auto& language : chat_.session->sharedState()->languages()) addLanguageButton(language);
  updateButtonStyles();
}

void LanguageViewController::layoutContent() {
  auto& root = view();
  auto stack = buttonStackView();
  auto footer = poweredByLabel();
  addConstrainedSubviews(*root, {stack, footer});
  stack->addArrangedSubview(infoLabel());
  // Sets the gap after the text to 28, apart from the spacing between the buttons.
  stack->setCustomSpacing(28, *infoLabel());
  layOutMenuColumn(*root, *stack, *footer, -16);
  footer->bottomAnchor().equalTo(root->safeAreaLayoutGuide()->bottomAnchor(), -46)->setActive(true);
}

// A later language with the same code takes over the map entry; both
// buttons stay in the column.
void LanguageViewController::addLanguageButton(const Language& language) {
  // The handler copies the language, because the parameter is a reference that need not outlive
  // this call, and holds the screen weakly, because the screen owns the buttons.
  auto button = makeRowButton(language.name, [weakSelf = ui::Weak<LanguageViewController>(this), language] {
    if (auto self = weakSelf.lock()) self->languageTapped(language);
  });
  buttonStackView()->addArrangedSubview(button);
  languageButtons_[language.code] = button;
}

void LanguageViewController::updateButtonStyles() {
  auto theme = ThemeManager::shared()->currentTheme();
  auto current = currentLanguageCode();
  for (const auto& [code, button] : languageButtons_) {
    if (code == current) {
      button->setBackgroundColor(theme->buttonBackground());
      button->setTitleColor(theme->buttonText());
    } else {
      button->setBackgroundColor(ui::Color::white());
      // botMessageText() is optional in the theme; black is used when it is unset.
      button->setTitleColor(theme->botMessageText().value_or(ui::Color::black()));
      button->layer()->setBorderWidth(1.0);
      button->layer()->setBorderColor(ui::Color::lightGray());
    }
  }
}

void LanguageViewController::languageTapped(const Language& language) {
  // Choosing the current language would restart the conversation for nothing. With no language
  // set, a tap on "en" ends here too.
  if (language.code == currentLanguageCode()) return;
  auto title = localizedText(LocalizationKey::changeLanguageButton);
  auto message = localizedText(LocalizationKey::changeLanguageText) + ": " + language.name;
  runOnMain([weakSelf = ui::Weak<LanguageViewController>(this), language, title, message] {
    AlertHelper::showAlert(
        message, title, ui::AlertControllerStyle::alert,
        {AlertHelper::AlertButton(localizedText(LocalizationKey::cancelButton), ui::AlertActionStyle::cancel),
         AlertHelper::AlertButton(localizedText(LocalizationKey::confirmActionButton), ui::AlertActionStyle::default_,
                                  [weakSelf, language](const AlertHelper::TextFields&) {
                                    if (auto self = weakSelf.lock()) self->changeLanguage(language);
                                  })});
  });
}

void LanguageViewController::changeLanguage(const Language& language) {
  // Requested before the restart, so that the hide in finishLanguageChange() follows the show.
  runOnMain([weakSelf = ui::Weak<LanguageViewController>(this)] {
    if (auto self = weakSelf.lock()) Loader::shared().show(self->view(), "Changing language...");
  });
  ui::Weak<LanguageViewController> weakSelf(this);
  auto client = chat_.client();
  // Without a client there is no promise to settle, so the failure is reported directly; otherwise
  // the loader would stay up.
  if (!client) {
    runOnMain([weakSelf] { finishLanguageChange(weakSelf, false); });
    return;
  }
  // Both outcomes are handed on to the main thread, where finishLanguageChange() touches the
  // loader and the navigation.
  client->restartChat(language.code)
      .whenFulfilled(promisesQueue(), [weakSelf] { runOnMain([weakSelf] { finishLanguageChange(weakSelf, true); }); })
      .whenRejected(promisesQueue(),
                    [weakSelf](const Error&) { runOnMain([weakSelf] { finishLanguageChange(weakSelf, false); }); });
}

}  // namespace talvik
