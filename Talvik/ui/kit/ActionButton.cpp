/*
 * Draws a rounded, shadowed button in the current theme's colours and changes its look with its
 * state. The theme's background is read once, in the constructor, and kept in
 * originalBackgroundColor_ so that the grey of the disabled state can be undone.
 */
#include "Talvik/ui/kit/ActionButton.hpp"

#include "Talvik/api/appearance/ThemeManager.hpp"
#include "platform/ui/text/AttributedString.hpp"
#include "platform/ui/app/Path.hpp"
#include "platform/ui/text/TextAttachment.hpp"

namespace talvik {

namespace {
// Shared by the layer and the shadow path, so that the shadow follows the button's corners.
constexpr double cornerRadius = 7;
}

ActionButton::ActionButton(ui::Rect frame) : ui::Button(ui::ButtonType::custom, frame) {
  auto theme = ThemeManager::shared()->currentTheme();
  setBackgroundColor(theme->buttonBackground());
  originalBackgroundColor_ = backgroundColor();
  setTintColor(theme->buttonText());
  setTitleColor(theme->buttonText(), ui::ControlState::normal);
  setContentEdgeInsets({14, 16, 14, 16});
  layer()->setCornerRadius(cornerRadius);
  auto& label = *titleLabel();
  label.setFont(ui::Font::system(15, ui::FontWeight::medium));
  label.setNumberOfLines(0);
  label.setLineBreakMode(ui::LineBreakMode::byTruncatingTail);
  label.setTextAlignment(ui::TextAlignment::center);
  layer()->setShadowColor(theme->defaultShadow());
  layer()->setShadowOffset({0, 1});
  layer()->setShadowRadius(4);
  layer()->setShadowOpacity(0.5);
}

void ActionButton::setTitle(const std::string& title, const std::shared_ptr<ui::Image>& icon) {
  if (!icon) {
    // A missing icon must not cost the button its text.
    setAttributedTitle(std::nullopt, ui::ControlState::normal);
    ui::Button::setTitle(title, ui::ControlState::normal);
    return;
  }
  // Black stands in when the theme has no button text colour.
  auto tint = ThemeManager::shared()->currentTheme()->buttonText().value_or(ui::Color::black());
  auto attachment = ui::TextAttachment::make(icon->withTintColor(tint));
  attachment->setAdjustsImageSizeForAccessibilityContentSizeCategory(true);
  auto text = ui::AttributedString::attachment(attachment);
  text.append(ui::AttributedString(" " + title));
  setAttributedTitle(text, ui::ControlState::normal);
  setContentEdgeInsets({28, 16, 28, 16});
}

void ActionButton::layoutSubviews() {
  ui::Button::layoutSubviews();
  // The path is built from the bounds, so it has to be made again whenever layout may have changed
  // them.
  layer()->setShadowPath(ui::Path::roundedRect(bounds(), cornerRadius));
}

void ActionButton::setHighlighted(bool highlighted) {
  ui::Button::setHighlighted(highlighted);
  setAlpha(isHighlighted() ? 0.9 : 1.0);
}

void ActionButton::setEnabled(bool enabled) {
  // The base call comes first because applyEnabledLook reads the new state through isEnabled.
  ui::Button::setEnabled(enabled);
  applyEnabledLook();
}

void ActionButton::applyEnabledLook() {
  if (!isEnabled()) {
    // Saved only when nothing is stored yet: on a second setEnabled(false) the background is
    // already grey, and saving it then would lose the real colour.
    if (!originalBackgroundColor_) originalBackgroundColor_ = backgroundColor();
    setBackgroundColor(ui::Color::lightGray());
    setAlpha(0.7);
    return;
  }
  if (originalBackgroundColor_) setBackgroundColor(*originalBackgroundColor_);
  setAlpha(1.0);
}

}  // namespace talvik
