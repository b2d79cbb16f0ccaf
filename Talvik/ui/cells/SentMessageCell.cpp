#include "Talvik/ui/cells/SentMessageCell.hpp"

#include "Talvik/api/appearance/HexColor.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/ui/cells/MessageBubble.hpp"
#include "Talvik/ui/kit/HTMLText.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

namespace {

ThemeColor userMessageBackground() { return ThemeManager::shared()->currentTheme()->userMessageBackground(); }

}  // namespace

SentMessageCell::SentMessageCell(ui::TableViewCellStyle style, std::optional<std::string> reuseIdentifierText)
    : RowCell(style, reuseIdentifierText) {
  LogHelper::log<SentMessageCell>(
      {"style: reuseIdentifier " + (reuseIdentifierText ? "Optional(\"" + *reuseIdentifierText + "\")" : "nil")});
  setupView();
}

void SentMessageCell::awakeFromNib() {
  ui::TableViewCell::awakeFromNib();
  LogHelper::log<SentMessageCell>({"awakeFromNib"});
}

const std::shared_ptr<ui::View>& SentMessageCell::chatBubbleView() {
  if (!chatBubbleView_) {
    chatBubbleView_ = makeMessageBubble(userMessageBackground());
  }
  return chatBubbleView_;
}

const std::shared_ptr<ui::Label>& SentMessageCell::messageLabel() {
  if (!messageLabel_) {
    messageLabel_ = makeMessageLabel();
    messageLabel_->setTag(3);
  }
  return messageLabel_;
}

void SentMessageCell::setupView() {
  setSelectionStyle(ui::TableViewCellSelectionStyle::none);
  setBackgroundColor(ui::Color::clear());
  const auto& content = contentView();
  content->setTag(1);
  if (talvik::containsSubview(*content, 2)) {
    LogHelper::log<SentMessageCell>({"chatBubbleView already added"});
    applyTextColor();
    return;
  }
  const auto& bubble = chatBubbleView();
  const auto& label = messageLabel();
  content->addSubview(bubble);
  bubble->addSubview(label);
  bubble->setTranslatesAutoresizingMaskIntoConstraints(false);
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  pinHorizontally(*bubble, *content, true);
  ui::LayoutConstraint::activate({
      bubble->topAnchor().equalTo(content->topAnchor()),
      bubble->bottomAnchor().equalTo(content->bottomAnchor(), -14),
      bubble->widthAnchor().lessThanOrEqualTo(content->widthAnchor(), 0.66, 0),
      label->topAnchor().equalTo(bubble->topAnchor(), 10),
      label->bottomAnchor().equalTo(bubble->bottomAnchor(), -10),
      label->leadingAnchor().equalTo(bubble->leadingAnchor(), 14),
      label->trailingAnchor().equalTo(bubble->trailingAnchor(), -14),
  });
  applyTextColor();
}

void SentMessageCell::configure(const std::string& text) {
  if (auto html = htmlToAttributedString(text)) {
    messageLabel()->setAttributedText(std::move(html));
  } else {
    messageLabel()->setText(text);
  }
  applyTextColor();
}

void SentMessageCell::applyTextColor() {
  const auto theme = ThemeManager::shared()->currentTheme();
  const auto background = theme->userMessageBackground();
  const auto text = theme->userMessageText();
  std::optional<ui::Color> color = text;
  if (background && text) {
    color = relativeLuminance(*background) > darkTextLuminance ? ui::Color::black() : ui::Color::white();
  }
  const auto& label = messageLabel();
  label->setTextColor(color);
  // The label's colour covers an attributed text set before it, too.
  if (auto attributed = label->attributedText()) {
    if (color) {
      attributed->addAttribute(ui::AttributeKey::foregroundColor, *color, {0, attributed->length()});
    } else {
      attributed->removeAttribute(ui::AttributeKey::foregroundColor, {0, attributed->length()});
    }
    label->setAttributedText(std::move(attributed));
  }
}

void SentMessageCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  messageLabel()->setAttributedText(std::nullopt);
  messageLabel_->setText(std::nullopt);
  applyTextColor();
  chatBubbleView()->setBackgroundColor(userMessageBackground());
  chatBubbleView_->setNeedsLayout();
  messageLabel_->setNeedsLayout();
  setNeedsLayout();
  layoutIfNeeded();
  chatBubbleView_->setTransform(ui::AffineTransform::identity());
  messageLabel_->setTransform(ui::AffineTransform::identity());
  setAlpha(1.0);
}

}  // namespace talvik
