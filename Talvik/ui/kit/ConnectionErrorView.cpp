/*
 * Lays out a red error bar with an icon, a message and a retry button, and forwards taps to
 * retryAction. Each accessor makes its subview on first use and returns the same one afterwards;
 * the constructor calls all three, then ties them together with constraints.
 */
#include "Talvik/ui/kit/ConnectionErrorView.hpp"

#include "Talvik/ui/kit/ControlActions.hpp"
#include "platform/ui/text/AttributedString.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

ConnectionErrorView::ConnectionErrorView(ui::Rect frame) : StatusBarProtocol(frame) {
  setBackgroundColor(ui::Color::systemRed().withAlpha(0.9));
  setTranslatesAutoresizingMaskIntoConstraints(false);
  // The accessors have to run before the constraints, which use the members directly and need the
  // views to share an ancestor.
  addSubview(iconView());
  addSubview(infoLabel());
  addSubview(retryButton());
  // The label alone sets the bar's height, with 10 above and below: a label 20 tall gives a bar of
  // 40. The icon and the button are only centred, so the button's minimum of 44 does not stretch
  // the bar.
  ui::LayoutConstraint::activate({
      iconView_->widthAnchor().equalToConstant(20),
      iconView_->heightAnchor().equalTo(iconView_->widthAnchor()),
      iconView_->centerYAnchor().equalTo(centerYAnchor()),
      iconView_->leadingAnchor().equalTo(leadingAnchor(), 16),
      infoLabel_->topAnchor().equalTo(topAnchor(), 10),
      infoLabel_->bottomAnchor().equalTo(bottomAnchor(), -10),
      infoLabel_->leadingAnchor().equalTo(iconView_->trailingAnchor(), 10),
      infoLabel_->trailingAnchor().equalTo(retryButton_->leadingAnchor(), -10),
      retryButton_->centerYAnchor().equalTo(centerYAnchor()),
      retryButton_->trailingAnchor().equalTo(trailingAnchor(), -16),
      retryButton_->widthAnchor().greaterThanOrEqualToConstant(44),
      retryButton_->heightAnchor().greaterThanOrEqualToConstant(44),
  });
}

const std::shared_ptr<ui::ImageView>& ConnectionErrorView::iconView() {
  if (!iconView_) {
    iconView_ = std::make_shared<ui::ImageView>(ui::Image::systemSymbol("exclamationmark.triangle.fill"));
    iconView_->setTintColor(ui::Color::systemRed());
    iconView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  }
  return iconView_;
}

const std::shared_ptr<ui::Label>& ConnectionErrorView::infoLabel() {
  if (!infoLabel_) infoLabel_ = makeInfoLabel("Failed to connect to chat service", ui::Color::white());
  return infoLabel_;
}

const std::shared_ptr<ui::Button>& ConnectionErrorView::retryButton() {
  if (!retryButton_) {
    retryButton_ = ui::Button::make(ui::ButtonType::custom);
    retryButton_->setTitle("Retry");
    retryButton_->setTitleColor(ui::Color::white());
    retryButton_->titleLabel()->setFont(ui::Font::system(14, ui::FontWeight::semibold));
    retryButton_->setAttributedTitle(ui::AttributedString("Retry", {{ui::AttributeKey::underlineStyle, 1}}));
    retryButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The view owns the button and the button owns this closure, so the view is captured weakly to
    // avoid a cycle.
    addAction(*retryButton_, ui::ControlEvents::touchUpInside, [weakSelf = ui::Weak<ConnectionErrorView>(this)] {
      if (auto self = weakSelf.lock()) self->retryButtonTapped();
    });
  }
  return retryButton_;
}

// Reads retryAction at the time of the tap, so it may be set or replaced after construction; while
// it is empty, a tap does nothing.
void ConnectionErrorView::retryButtonTapped() {
  if (retryAction) retryAction();
}

}  // namespace talvik
