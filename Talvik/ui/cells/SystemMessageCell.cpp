/*
 * Renders a chat notice as centred text with an optional icon. The constructor lays the views out
 * once; configure then picks the icon from the message type and the text from displayText, which
 * is rendered either as plain text with tags removed or as converted HTML. prepareForReuse undoes
 * the per-message state, and configureIcon depends on that because it hides the icon but does not
 * show it again.
 */
#include "Talvik/ui/cells/SystemMessageCell.hpp"

#include <numbers>

#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/ui/cells/MessageBubble.hpp"
#include "Talvik/ui/kit/HTMLText.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

namespace {

ThemeColor botMessageText() { return ThemeManager::shared()->currentTheme()->botMessageText(); }

// Treats an absent and an empty string alike, so an empty event text or agent name falls through
// to the next choice.
bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

// The bubble and label must exist before setupLayout runs, since it dereferences both while
// building the constraints.
SystemMessageCell::SystemMessageCell(ui::TableViewCellStyle style, std::optional<std::string> reuseIdentifierText)
    : RowCell(style, std::move(reuseIdentifierText)),
      chatBubbleView_(makeMessageBubble(ThemeManager::shared()->currentTheme()->botMessageBackground())),
      messageLabel_(makeMessageLabel()) {
  setupLayout();
}

void SystemMessageCell::setupLayout() {
  const auto& content = contentView();
  content->setTag(1);
  const auto& bubble = chatBubbleView();
  const auto& label = messageLabel();
  const auto& icon = systemImageView();
  icon->setContentMode(ui::ContentMode::scaleAspectFit);
  bubble->setBackgroundColor(ui::Color::clear());
  if (!talvik::containsSubview(*content, 2)) {
    hangBubble(bubble, {label, icon});
    pinHorizontally(*bubble, *content, false);
    // The icon's trailing edge sits 14 points left of the label. The 20-point icon and the gap
    // take 34 of the 60 points kept free beside the label, so the icon stays inside the bubble
    // while the text remains centred. At priority 750 this spacing gives way to the required
    // constraints.
    auto iconBeforeLabel = icon->trailingAnchor().equalTo(label->leadingAnchor(), -14);
    iconBeforeLabel->setPriority(750);
    fixSize(*icon, 20, 20);
    ui::LayoutConstraint::activate({
        bubble->centerXAnchor().equalTo(content->centerXAnchor()),
        bubble->leadingAnchor().greaterThanOrEqualTo(content->leadingAnchor(), 20),
        bubble->trailingAnchor().lessThanOrEqualTo(content->trailingAnchor(), -20),
        label->topAnchor().equalTo(bubble->topAnchor(), 10),
        label->bottomAnchor().equalTo(bubble->bottomAnchor(), -10),
        label->centerXAnchor().equalTo(bubble->centerXAnchor()),
        label->leadingAnchor().greaterThanOrEqualTo(bubble->leadingAnchor(), 60),
        label->trailingAnchor().lessThanOrEqualTo(bubble->trailingAnchor(), -60),
        icon->centerYAnchor().equalTo(label->centerYAnchor()),
        iconBeforeLabel,
    });
  }
  bubble->setBackgroundColor(ui::Color::clear());
  label->setFont(ui::Font::system(14));
  label->setTextColor(botMessageText());
  icon->setTintColor(ui::Color::systemGray());
}

void SystemMessageCell::configure(const std::shared_ptr<ChatMessage>& with) {
  chatMessage_ = with;
  // A null message is stored, but the label and icon keep their current content.
  if (!with) return;
  configureIcon(*with);
  configureText(*with);
}

void SystemMessageCell::configureIcon(const ChatMessage& message) {
  const auto& icon = systemImageView();
  auto show = [&](const std::string& symbol, bool rotated) {
    icon->setImage(ui::Image::systemSymbol(symbol));
    icon->setTransform(rotated ? ui::AffineTransform::rotation(std::numbers::pi / 2) : ui::AffineTransform::identity());
  };
  // A message without a type counts as a request and so shows no icon. The start and end symbols
  // are turned by a quarter circle; the translation symbol resets the transform to identity.
  switch (message.systemDialogueMessageType.value_or(SystemDialogueMessageType::request)) {
    case SystemDialogueMessageType::liveTranslationStart:
    case SystemDialogueMessageType::liveTranslationEnd: show("translate", false); break;
    case SystemDialogueMessageType::start: show("square.and.arrow.down.fill", true); break;
    case SystemDialogueMessageType::end: show("square.and.arrow.up.fill", true); break;
    case SystemDialogueMessageType::request:
    case SystemDialogueMessageType::cancel: icon->setHidden(true); break;
  }
}

// Prefers the event text over the message text. For a takeover, a missing name falls back to the
// message text, or to an empty string, and ignores the event text. With the name "Sam", a start
// gives "Sam " plus the localized joined text and an end gives "Sam " plus the left text; other
// types keep the text chosen first.
std::optional<std::string> SystemMessageCell::displayText(const ChatMessage& message) {
  std::optional<std::string> text = hasText(message.eventMessage()) ? message.eventMessage() : message.text;
  if (message.systemDialogueCategory != SystemDialogueCategoryType::takeover) return text;
  if (!hasText(message.name())) return message.text.value_or("");
  if (message.systemDialogueMessageType == SystemDialogueMessageType::start) {
    return *message.name() + " " + localizedText(LocalizationKey::agentJoinedText);
  }
  if (message.systemDialogueMessageType == SystemDialogueMessageType::end) {
    return *message.name() + " " + localizedText(LocalizationKey::agentLeftText);
  }
  return text;
}

// Drops each span from "<" to the next ">" if at least one character lies between them. "a<b>c"
// becomes "ac", while "<>" and the "<" in "1 < 2" are kept. Ordinary text such as "a < b > c" also
// loses its middle part, since no tag name is checked.
std::string SystemMessageCell::removingTags(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  // Once no ">" is left, no later "<" can open a tag: looking again would
  // rescan the rest of the text for every "<".
  bool closingAhead = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<' && closingAhead) {
      const auto close = text.find('>', i + 1);
      closingAhead = close != std::string::npos;
      if (closingAhead && close > i + 1) {
        i = close;
        continue;
      }
    }
    result += text[i];
  }
  return result;
}

void SystemMessageCell::configureText(const ChatMessage& message) {
  const auto text = displayText(message);
  const auto& label = messageLabel();
  if (message.messageFormat == MessageFormatType::txt) {
    // An absent text clears the label here, whereas the HTML branch leaves the label untouched
    // when the text is absent or cannot be converted.
    label->setText(text ? std::optional(removingTags(*text)) : std::nullopt);
    return;
  }
  if (!text) return;
  if (auto attributed = htmlToAttributedString(*text)) {
    label->setAttributedText(std::move(attributed));
    // Set after the attributed text, so the theme colour is applied to the new content.
    label->setTextColor(botMessageText());
  }
}

void SystemMessageCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  messageLabel()->setAttributedText(std::nullopt);
  messageLabel_->setText(std::nullopt);
  messageLabel_->setTextColor(botMessageText());
  chatMessage_ = nullptr;
  // Needed because a request or cancel notice hides the icon, and configureIcon does not unhide it
  // for the next message.
  systemImageView()->setHidden(false);
  systemImageView_->setTransform(ui::AffineTransform::identity());
}

}  // namespace talvik
