/*
 * Shows the user's text in a right-hand bubble coloured by the current theme. The constructor
 * makes the bubble and label, and setupView hangs them in the row; configure then fills the label
 * for a message, and prepareForReuse empties it for the next. These paths all go through
 * applyTextColor, since a new text or theme can call for another colour.
 */
#include "Talvik/ui/cells/SentMessageCell.hpp"

#include "Talvik/api/appearance/HexColor.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/ui/cells/MessageBubble.hpp"
#include "Talvik/ui/kit/HTMLText.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"

namespace talvik {

namespace {

ThemeColor userMessageBackground() { return ThemeManager::shared()->currentTheme()->userMessageBackground(); }

}  // namespace

SentMessageCell::SentMessageCell(ui::TableViewCellStyle style, std::optional<std::string> reuseIdentifierText)
    : RowCell(style, reuseIdentifierText),
      chatBubbleView_(makeMessageBubble(userMessageBackground())),
      messageLabel_(makeMessageLabel()) {
  LogHelper::log<SentMessageCell>(
      {"style: reuseIdentifier " + (reuseIdentifierText ? "Optional(\"" + *reuseIdentifierText + "\")" : "nil")});
  messageLabel_->setTag(3);
  setupView();
}

void SentMessageCell::awakeFromNib() {
  ui::TableViewCell::awakeFromNib();
  LogHelper::log<SentMessageCell>({"awakeFromNib"});
}

void SentMessageCell::setupView() {
  const auto& content = contentView();
  content->setTag(1);
  // Tag 2 comes from makeMessageBubble, so finding it means the bubble already hangs here; a
  // second run then adds no duplicate constraints.
  if (talvik::containsSubview(*content, 2)) {
    LogHelper::log<SentMessageCell>({"chatBubbleView already added"});
    applyTextColor();
    return;
  }
  const auto& bubble = chatBubbleView();
  const auto& label = messageLabel();
  hangBubble(bubble, {label});
  placeMessageBubble(*bubble, *content, true);
  padInBubble(*label, *bubble);
  // Closes the vertical chain that gives the row its height: a 20 point label makes a 40 point
  // bubble and, with rowSpacing, a 54 point row.
  label->bottomAnchor().equalTo(bubble->bottomAnchor(), -10)->setActive(true);
  applyTextColor();
}

void SentMessageCell::configure(const std::string& text) {
  if (auto html = htmlToAttributedString(text)) {
    messageLabel()->setAttributedText(std::move(html));
  } else {
    messageLabel()->setText(text);
  }
  // Must follow the text, because colours are written over the attributed text the label holds at
  // that moment.
  applyTextColor();
}

void SentMessageCell::applyTextColor() {
  const auto theme = ThemeManager::shared()->currentTheme();
  const auto background = theme->userMessageBackground();
  const auto text = theme->userMessageText();
  std::optional<ui::Color> color = text;
  // With both colours set, the theme's text colour gives way to contrast: a white bubble has
  // luminance 1 and gets black text, a black one has 0 and gets white.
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
  // Reads the theme again, so a reused row takes on a theme changed since it was made.
  chatBubbleView()->setBackgroundColor(userMessageBackground());
  settleForReuse(*this, {chatBubbleView_.get(), messageLabel_.get()});
}

}  // namespace talvik
