/*
 * Builds the notice card in code and fills it on demand. The constructor makes the subviews
 * through their accessors, which store each one in a member on first use, and then ties card, text
 * column and close button together with constraints. Assigning model alone changes nothing on
 * screen: applyModel() has to follow, and again after a change of language. A tap on the link
 * button reaches actionButtonTapped(), which reads back the address that applyModel() left on the
 * button.
 */
#include "Talvik/ui/kit/MaintenanceModeView.hpp"

#include "Talvik/client/Session.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/core/LifecycleVars.hpp"
#include "Talvik/core/Utils.hpp"
#include "Talvik/ui/kit/ControlActions.hpp"
#include "Talvik/ui/kit/MadeOnce.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/system/NotificationCenter.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

namespace {

// Gives an empty string both when there are no texts at all and when the language has no entry;
// there is no fallback to another language. With entries for "en" and "de", asking for "fr" gives
// "".
std::string textFor(const std::optional<PerLanguageText>& texts, const std::string& language) {
  if (!texts) return "";
  auto found = texts->find(language);
  return found == texts->end() ? "" : found->second;
}

}  // namespace

MaintenanceModeView::MaintenanceModeView(ChatContext chat, ui::Rect frame)
    : StatusBarProtocol(frame), chat_(std::move(chat)) {
  setBackgroundColor(ui::Color::clear());
  setTranslatesAutoresizingMaskIntoConstraints(false);
  // The accessor has to run before its member is used directly: this call fills cardView_, which
  // the following lines dereference. The same holds for contentStackView_ and closeButton_.
  addSubview(cardView());
  cardView_->addSubview(contentStackView());
  cardView_->addSubview(closeButton());
  fixSize(*closeButton_, 24, 24);
  pinToEdges(*cardView_, *this, {16, 16, 16, 16});
  // The wider inset of 56 keeps the text clear of the close button, which reaches 12 + 24 = 36
  // points in from the card's trailing edge.
  pinToEdges(*contentStackView_, *cardView_, {24, 24, 24, 56});
  ui::LayoutConstraint::activate({
      closeButton_->topAnchor().equalTo(cardView_->topAnchor(), 12),
      closeButton_->trailingAnchor().equalTo(cardView_->trailingAnchor(), -12),
  });
}

const std::shared_ptr<ui::View>& MaintenanceModeView::cardView() {
  return madeOnce(cardView_, [&](ui::View& cardView) {
    cardView.setBackgroundColor(ui::Color::white());
    auto& layer = *cardView.layer();
    layer.setCornerRadius(12);
    layer.setShadowColor(ui::Color::black());
    layer.setShadowOffset({0, 2});
    layer.setShadowRadius(8);
    layer.setShadowOpacity(0.1);
    cardView.setTranslatesAutoresizingMaskIntoConstraints(false);
  });
}

const std::shared_ptr<ui::StackView>& MaintenanceModeView::contentStackView() {
  if (!contentStackView_) {
    // Asking for the label and the button here creates them as well. make() needs these views as
    // arguments, so madeOnce(), which calls V::make() without any, does not fit.
    contentStackView_ = ui::StackView::make({infoLabel(), actionButton()});
    contentStackView_->setAxis(ui::LayoutAxis::vertical);
    contentStackView_->setSpacing(16);
    contentStackView_->setAlignment(ui::StackViewAlignment::fill);
    contentStackView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  }
  return contentStackView_;
}

const std::shared_ptr<ui::Label>& MaintenanceModeView::infoLabel() {
  return madeOnce(infoLabel_, [&](ui::Label& infoLabel) {
    infoLabel.setTextColor(ui::Color::black());
    // Zero means no line limit, so a long notice wraps and the card grows with it.
    infoLabel.setNumberOfLines(0);
    infoLabel.setFont(ui::Font::preferred(ui::TextStyle::body));
    infoLabel.setTextAlignment(ui::TextAlignment::center);
    infoLabel.setTranslatesAutoresizingMaskIntoConstraints(false);
  });
}

const std::shared_ptr<ActionButton>& MaintenanceModeView::actionButton() {
  return madeOnce(actionButton_, [&](ActionButton& actionButton) {
    actionButton.setTranslatesAutoresizingMaskIntoConstraints(false);
    // The view owns the button, so a handler holding the view strongly would keep both alive; the
    // weak reference also turns a late tap into a no-op.
    addAction(actionButton, ui::ControlEvents::touchUpInside, [weakSelf = ui::Weak<MaintenanceModeView>(this)] {
      if (auto self = weakSelf.lock()) self->actionButtonTapped();
    });
  });
}

const std::shared_ptr<ui::Button>& MaintenanceModeView::closeButton() {
  if (!closeButton_) {
    closeButton_ = ui::Button::make(ui::ButtonType::custom);
    closeButton_->setBackgroundColor(ui::Color::systemGray6());
    closeButton_->layer()->setCornerRadius(12);
    closeButton_->layer()->setBorderWidth(1);
    closeButton_->layer()->setBorderColor(ui::Color::systemGray3());
    closeButton_->setImage(ui::Image::systemSymbol("xmark", ui::SymbolConfiguration{10, ui::FontWeight::medium}));
    closeButton_->setTintColor(ui::Color::darkGray());
    closeButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
    addAction(*closeButton_, ui::ControlEvents::touchUpInside, [weakSelf = ui::Weak<MaintenanceModeView>(this)] {
      if (auto self = weakSelf.lock()) self->closeButtonTapped();
    });
  }
  return closeButton_;
}

void MaintenanceModeView::applyModel() {
  // Without a model or a text the card keeps whatever an earlier call put there, the link button
  // included.
  if (!model || !model->textContent) return;
  const auto language = chat_.session->sharedState()->languageCode().value_or("en");
  infoLabel()->setText(textFor(model->textContent, language));
  // The button needs both a title and an address; with only one of them it is hidden.
  if (model->linkText && model->linkLocation) {
    actionButton()->setTitle(textFor(model->linkText, language));
    // The accessibility label doubles as storage for the link address, so changing it elsewhere
    // changes what a tap opens.
    actionButton_->setAccessibilityLabel(textFor(model->linkLocation, language));
    actionButton_->setHidden(false);
  } else {
    actionButton()->setHidden(true);
  }
}

void MaintenanceModeView::actionButtonTapped() {
  const auto& address = actionButton()->accessibilityLabel();
  // Covers a tap before an address was stored and an address missing in the current language,
  // which textFor() turns into "".
  if (!address || address->empty()) return;
  if (auto url = platform::URL::parse(*address)) Utils::openExternalURL(*url);
}

void MaintenanceModeView::closeButtonTapped() {
  platform::Console::print("MaintenanceModeView: Close button tapped");
  // The flag is set before the notification goes out, so an observer that reads it in response
  // already finds it true.
  LifecycleVars::setMaintenanceAlertDismissed(true);
  platform::Console::print("MaintenanceModeView: maintenanceAlertDismissed set to true");
  ui::NotificationCenter::defaultCenter()->post("maintenanceAlertDismissed");
  platform::Console::print("MaintenanceModeView: Posted maintenanceAlertDismissed notification");
}

}  // namespace talvik
