/*
 * Shows a bot message as HTML in a bubble, with numbered markers in the text and a list of source
 * cards below it. updateMessageText puts the markers into the HTML and turns it into attributed
 * text; updateSources shows or hides the cards and moves the bottom edge of the text to match.
 * Source taps and the copy action read chatMessage, so it has to be the same message that was
 * given to those two. setupView builds the tree once, and prepareForReuse clears the texts and the
 * message.
 */
#include "Talvik/ui/cells/IncomingMessageCell.hpp"

#include <algorithm>
#include <cctype>

#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/ui/cells/MessageBubble.hpp"
#include "Talvik/ui/cells/WeakInterface.hpp"
#include "Talvik/ui/kit/HTMLText.hpp"
#include "Talvik/ui/kit/MadeOnce.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/VisibleText.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/text/Graphemes.hpp"
#include "platform/ui/text/HTMLImporter.hpp"
#include "platform/ui/text/MenuController.hpp"
#include "platform/ui/text/Pasteboard.hpp"

namespace talvik {

namespace {

using platform::Console;

ThemeColor botMessageText() { return ThemeManager::shared()->currentTheme()->botMessageText(); }
ThemeColor botMessageBackground() { return ThemeManager::shared()->currentTheme()->botMessageBackground(); }

// The characters (grapheme clusters) of a UTF-8 text, each as its own string.
std::vector<std::string_view> characters(const std::string& text) {
  const auto bounds = ui::Graphemes::boundaries(text);
  std::vector<std::string_view> result;
  // There is one boundary more than there are characters. Writing the test as i + 1 < size() also
  // covers an empty list, where size() - 1 would wrap around.
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    // The pieces point into the given string, so they are valid only while it lives unchanged;
    // htmlOffset is done with them before a marker is inserted.
    result.emplace_back(text.data() + bounds[i], bounds[i + 1] - bounds[i]);
  }
  return result;
}

// Where the plain character starting at `index` ends: past the ";" of a
// character reference such as "&amp;", which the plain text holds as one
// character, so no marker lands inside it.
std::size_t plainCharacterEnd(const std::vector<std::string_view>& chars, std::size_t index) {
  // Bounds the search, so a bare "&" in a long run of letters is given up after 32 characters.
  constexpr std::size_t longestReference = 32;
  if (chars[index] != "&") return index + 1;
  for (std::size_t k = index + 1; k < chars.size() && k <= index + longestReference; ++k) {
    const auto c = chars[k];
    // For "&amp;" at index 0 the ";" is at 4 and the answer is 5. In "&;" there is nothing between
    // the two, so the "&" counts alone and the answer is 1.
    if (c == ";") return k > index + 1 ? k + 1 : index + 1;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold. Another character, such as the space in "a & b", ends the search and leaves the "&" as
    // an ordinary character.
    const bool referenceCharacter = c.size() == 1 && (std::isalnum(static_cast<unsigned char>(c[0])) || c[0] == '#');
    if (!referenceCharacter) break;
  }
  return index + 1;
}

void insertAtCharacter(std::string& text, std::size_t characterIndex, const std::string& inserted) {
  // The index counts characters while insert wants bytes. In "éa", with the first letter stored as
  // two bytes, character 1 begins at byte 2.
  text.insert(ui::Graphemes::offset(text, characterIndex), inserted);
}

// Every run takes the bubble's text colour, and every font becomes the system
// font at 16 points, keeping bold and italic.
ui::HTMLImporter::Restyle bubbleStyle(const ui::Color& color) {
  return [color](ui::Attributes& attributes) {
    attributes.insert_or_assign(ui::AttributeKey::foregroundColor, color);
    auto found = attributes.find(ui::AttributeKey::font);
    // A run without a font is left without one; its colour has already been set.
    if (found == attributes.end()) return;
    const auto* font = std::get_if<ui::Font>(&found->second);
    if (!font) return;
    auto normalized = ui::Font::system(16, font->isBold() ? ui::FontWeight::bold : ui::FontWeight::regular);
    normalized.italic = font->italic;
    found->second = normalized;
  };
}

}  // namespace

IncomingMessageCell::IncomingMessageCell(ui::TableViewCellStyle style, std::optional<std::string> reuseIdentifierText)
    : RowCell(style, std::move(reuseIdentifierText)),
      chatBubbleView_(makeMessageBubble(botMessageBackground())),
      messageLabel_(makeMessageLabel()) {
  setupView();
}

const std::shared_ptr<ui::TextView>& IncomingMessageCell::htmlTextView() {
  return madeOnce(htmlTextView_, [&](ui::TextView& htmlTextView) {
    htmlTextView.setEditable(false);
    // A text view that does not scroll takes the height of its whole text, which lets the bubble
    // grow with the message.
    htmlTextView.setScrollEnabled(false);
    htmlTextView.setSelectable(true);
    htmlTextView.setBackgroundColor(ui::Color::clear());
    // With no inset here and no line padding below, the text begins exactly at the view's edge,
    // and its distance from the bubble comes from the constraints alone.
    htmlTextView.setTextContainerInset({});
    htmlTextView.textContainer().lineFragmentPadding = 0;
    htmlTextView.setDelegate(weakInterface<ui::TextViewDelegate>(*this, this));
    htmlTextView.setFont(ui::Font::system(16));
    htmlTextView.setTextColor(botMessageText());
  });
}

const std::shared_ptr<ui::View>& IncomingMessageCell::containerView() {
  return madeOnce(containerView_, [&](ui::View& containerView) { containerView.setHidden(true); });
}

const std::shared_ptr<SourcesTagView>& IncomingMessageCell::sourcesView() {
  if (!sourcesView_) sourcesView_ = SourcesTagView::make();
  return sourcesView_;
}

const std::shared_ptr<ui::View>& IncomingMessageCell::dividerView() {
  return madeOnce(dividerView_, [&](ui::View& dividerView) { dividerView.setBackgroundColor(ui::Color::lightGray()); });
}

void IncomingMessageCell::setupView() {
  contentView()->setTag(1);
  // Leaves early when the content view already holds the subview asked for, so the tree, the
  // constraints and the gesture are not added twice.
  if (talvik::containsSubview(*contentView(), 2)) return;

  const auto& content = contentView();
  const auto& bubble = chatBubbleView();
  const auto& label = messageLabel();
  const auto& text = htmlTextView();
  const auto& container = containerView();
  const auto& divider = dividerView();
  const auto& sources = sourcesView();
  hangBubble(bubble, {label, text, container});
  addConstrainedSubviews(*container, {divider, sources});
  placeMessageBubble(*bubble, *content, false);
  padInBubble(*label, *bubble);
  padInBubble(*text, *bubble);
  pinEdges(*container, *bubble, {Edge::leading, Edge::trailing, Edge::bottom});
  pinEdges(*divider, *container, {Edge::top, Edge::leading, Edge::trailing});
  ui::LayoutConstraint::activate({
      divider->heightAnchor().equalToConstant(1),
      sources->topAnchor().equalTo(divider->bottomAnchor(), 10),
      sources->leadingAnchor().equalTo(container->leadingAnchor(), 14),
      sources->trailingAnchor().equalTo(container->trailingAnchor(), -14),
      sources->bottomAnchor().equalTo(container->bottomAnchor(), -10),
      sources->heightAnchor().greaterThanOrEqualToConstant(44),
  });
  // This and the next constraint are two alternative bottoms for the label, and just one may be
  // active: it cannot end both above the container and at the bubble's edge. updateSources
  // switches between them, turning one off before the other goes on.
  messageLabelBottomToContainerConstraint_ = label->bottomAnchor().equalTo(container->topAnchor(), -5);
  messageLabelBottomToBubbleConstraint_ = label->bottomAnchor().equalTo(bubble->bottomAnchor(), -10);
  messageLabelBottomToBubbleConstraint_->setActive(true);

  container->setHidden(true);
  text->setHidden(true);
  label->setHidden(false);
  bubble->setBackgroundColor(botMessageBackground());
  label->setFont(ui::Font::system(16));
  label->setTextColor(botMessageText());

  // The bubble keeps the recognizer and the cell keeps the bubble, so a strong capture of the cell
  // would form a circle.
  copyGesture_ = ui::LongPressGestureRecognizer::make(
      [weakSelf = ui::Weak<IncomingMessageCell>(this)](ui::GestureRecognizer& recognizer) {
        if (auto* self = weakSelf.get()) self->copyMessage(recognizer);
      });
  copyGesture_->setNumberOfTouchesRequired(1);
  bubble->addGestureRecognizer(copyGesture_);
}

std::string IncomingMessageCell::referenceMarker(std::size_t number) {
  // The markup contains no ">" inside an attribute, so htmlOffset can step over it as a tag; the
  // digits between the tags do count as text there.
  return "<span style='color: #888888; font-size: 0.35em; vertical-align: super; line-height: 0; font-weight: "
         "normal;'>" +
         std::to_string(number) + "</span>";
}

// Walks through the HTML and counts the characters that stand outside tags until plainOffset of
// them have gone by. The answer is an index in characters, not bytes. For offset 2 in "<p>Hi</p>"
// the walk skips three characters of tag, counts "H" at 3 and "i" at 4, and answers 5, just before
// the closing tag.
std::size_t IncomingMessageCell::htmlOffset(std::int64_t plainOffset, const std::string& html) {
  if (plainOffset == 0 || html.empty()) return 0;
  const auto chars = characters(html);
  const std::size_t count = chars.size();
  Console::print("Mapping plainOffset=" + std::to_string(plainOffset) + " in HTML text of length " +
                 std::to_string(count));
  // A negative offset maps to the start, like 0. What remains is at least 1, so the cast below
  // cannot turn a negative number into a huge one.
  if (count == 0 || plainOffset < 1) return 0;

  const auto wanted = static_cast<std::size_t>(plainOffset);
  std::size_t i = 0;
  std::size_t plainCount = 0;
  bool inTag = false;
  // Counts the plain character at `index` and answers the index after it.
  auto countPlain = [&](std::size_t index) {
    ++plainCount;
    Console::print("Plain char at " + std::to_string(plainCount - 1) + ", HTML index " + std::to_string(index));
    // The branch for ">" does not clear the flag itself; counting the first character after the
    // tag does.
    inTag = false;
    return plainCharacterEnd(chars, index);
  };
  while (i < count && plainCount < wanted) {
    const auto character = chars[i];
    if (character == "<") {
      inTag = true;
      ++i;
    } else if (inTag && character != ">") {
      ++i;
    } else if (character == ">") {
      std::size_t j = i + 1;
      while (j < count && chars[j] == ">") ++j;
      if (j >= count) {
        // Nothing follows the tag's end, so the loop stops at the end of the HTML even if fewer
        // characters were counted than wanted.
        i = count;
        break;
      }
      if (chars[j] == "<") {
        // Another tag follows directly, and its "<" is stepped over here. In "<b><i>x" with offset
        // 1, i goes from the ">" at 2 to 4, reaches the next ">" at 5, counts the "x" at 6 and
        // ends at 7.
        inTag = true;
        i = j + 1;
      } else {
        i = countPlain(j);
      }
    } else {
      i = countPlain(i);
    }
  }
  Console::print("Mapped plain text offset " + std::to_string(plainOffset) + " to HTML offset " + std::to_string(i));
  return i;
}

std::string IncomingMessageCell::htmlWithReferenceMarkers(std::string html,
                                                          const std::vector<ChatMessageReference>& references) {
  // Taken from the HTML before a marker goes in, so the length compared with the offsets does not
  // grow as markers are added.
  const std::string plain = htmlToString(html);
  Console::print("Plain text: " + platform::excerpt(plain));
  const auto plainLength = static_cast<std::int64_t>(ui::Graphemes::count(plain));

  // Sorts indexes and not the references themselves, so each one's place in the message's list is
  // still known when its number is made.
  std::vector<std::size_t> order(references.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The largest offset goes first. With offsets 3 and 8, the marker at 8 leaves the first three
  // characters as they were; the other way round, the digit of the marker at 3 would be counted as
  // text and shift the place found for 8.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return references[a].offset > references[b].offset; });
  Console::print("Adding references to HTML. Text length: " + std::to_string(plainLength) +
                 ", References: " + std::to_string(references.size()));

  for (const std::size_t index : order) {
    // The number is the place in the message's list, starting at 1, whatever the sorted order;
    // updateSources numbers the cards the same way.
    const std::string number = std::to_string(index + 1);
    const std::int64_t offset = references[index].offset;
    const std::string marker = referenceMarker(index + 1);
    Console::print("Reference " + number + ": offset=" + std::to_string(offset));
    // With a plain text of 10 characters, offset 9 is mapped into the HTML, while 10 and above go
    // to the end.
    if (offset < plainLength) {
      const std::size_t position = htmlOffset(offset, html);
      Console::print("Mapped offset " + std::to_string(offset) + " to HTML offset " + std::to_string(position));
      // The upper bound is counted on the HTML as it is now, with the markers inserted so far, and
      // keeps the insertion within the text.
      insertAtCharacter(html, std::min(position, ui::Graphemes::count(html)), marker);
      Console::print("Inserted reference " + number + " at HTML position " + std::to_string(position));
      continue;
    }
    Console::print("Offset " + std::to_string(offset) + " is at or beyond text length " + std::to_string(plainLength) +
                   ", appending at the end");
    // This position is in bytes and goes straight to insert, unlike the character index above.
    // Placed before the last closing tag, the marker stays in the last paragraph instead of
    // following it.
    if (const auto closing = html.rfind("</p>"); closing != std::string::npos) {
      html.insert(closing, marker);
      Console::print("Inserted reference " + number + " at the end before closing tag");
    } else {
      html += marker;
      Console::print("Appended reference " + number + " at the very end");
    }
  }
  return html;
}

void IncomingMessageCell::updateMessageText(const ChatMessage& message) {
  // Gives the reference below something that outlives the call when the message has no text.
  static const std::string none;
  const std::string& text = message.text ? *message.text : none;
  // A long text is read where it stands unless markers go into it.
  const bool marked = message.messageReferences() && !message.messageReferences()->empty();
  const std::string markedText = marked ? htmlWithReferenceMarkers(text, *message.messageReferences()) : std::string();
  const std::string& html = marked ? markedText : text;
  // The text is shown in the text view whether or not it contains markup; the label stays in the
  // tree but hidden.
  messageLabel()->setHidden(true);
  htmlTextView()->setHidden(false);

  Console::print("Parsing HTML: " + platform::excerpt(html));
  // Restyled as it is read: once for each style rather than once for each run.
  auto parsed = ui::HTMLImporter::import(html, {}, bubbleStyle(botMessageText().value_or(ui::Color::black())));
  if (!parsed) {
    Console::print("HTML parsing failed, falling back to plain text");
    htmlTextView_->setText(htmlToString(html));
    // Plain text has not gone through bubbleStyle, so the colour has to be set here.
    htmlTextView_->setTextColor(botMessageText());
    return;
  }
  htmlTextView_->setAttributedText(std::move(*parsed));
}

// activateTextViewBottom does not store the constraint it makes, so this finds it again: it
// searches the constraints held by the cell, the bubble and the text view for those that start at
// the text view's bottom edge.
void IncomingMessageCell::deactivateTextViewBottom() {
  const auto& text = htmlTextView();
  std::vector<std::shared_ptr<ui::LayoutConstraint>> found;
  for (const ui::View* holder :
       {static_cast<const ui::View*>(this), static_cast<const ui::View*>(chatBubbleView().get()),
        static_cast<const ui::View*>(text.get())}) {
    for (const auto& constraint : holder->constraints()) {
      if (constraint->firstItem() == text.get() && constraint->firstAttribute() == ui::LayoutAttribute::bottom) {
        found.push_back(constraint);
      }
    }
  }
  // Done after the search, because deactivating a constraint removes it from its holder's list,
  // which the loops above walk through.
  ui::LayoutConstraint::deactivate(found);
}

void IncomingMessageCell::activateTextViewBottom(const ui::YAxisAnchor& anchor, double constant) {
  // The text view is on the left side of this relation, which makes it the first item that
  // deactivateTextViewBottom looks for.
  auto bottom = htmlTextView()->bottomAnchor().equalTo(anchor, constant);
  bottom->setPriority(1000);
  bottom->setActive(true);
}

void IncomingMessageCell::layoutBubbleNow() {
  chatBubbleView_->setNeedsLayout();
  chatBubbleView_->layoutIfNeeded();
}

void IncomingMessageCell::updateSources(const ChatMessage& message) {
  // Has to come before either branch, since both add a new bottom constraint. With the old one
  // still active, a reused cell would tie the text to the bubble's edge and to the container at
  // once.
  deactivateTextViewBottom();
  const auto& references = message.messageReferences();
  if (!references || references->empty()) {
    containerView()->setHidden(true);
    messageLabelBottomToContainerConstraint_->setActive(false);
    messageLabelBottomToBubbleConstraint_->setActive(true);
    activateTextViewBottom(chatBubbleView()->bottomAnchor(), -10);
    layoutBubbleNow();
    return;
  }
  containerView()->setHidden(false);
  dividerView()->setBackgroundColor(ui::Color::lightGray().withAlpha(0.5));
  messageLabelBottomToBubbleConstraint_->setActive(false);
  messageLabelBottomToContainerConstraint_->setActive(true);
  // The container is pinned to the bubble's bottom, so text that ends 2 points above it makes the
  // bubble grow by the container's height.
  activateTextViewBottom(containerView_->topAnchor(), -2);

  SourcesTagView::Input input;
  // The cards get a number and a fixed caption but no address. Reference i belongs to card i and
  // to the marker i + 1, and openSource finds the address through that index.
  for (std::size_t i = 0; i < references->size(); ++i) input.sources.push_back({std::to_string(i + 1), "Read more"});
  htmlTextView()->setTextContainerInset({});
  sourcesView()->configure(input);
  const auto& cards = sourcesView_->sourceViews();
  // Runs after configure, so the handlers go onto the cards for this message's sources.
  for (std::size_t i = 0; i < cards.size(); ++i) {
    cards[i]->viewTapped = [weakSelf = ui::Weak<IncomingMessageCell>(this), i] {
      if (auto* self = weakSelf.get()) self->openSource(i);
    };
  }
  layoutBubbleNow();
}

void IncomingMessageCell::openSource(std::size_t index) const {
  // The index was fixed when the cards were set up, while the message is read at the tap. By then
  // it may be gone or have fewer references, so both are tested.
  if (!chatMessage || !chatMessage->messageReferences() || index >= chatMessage->messageReferences()->size()) return;
  // An address that cannot be parsed opens nothing.
  if (auto url = platform::URL::parse((*chatMessage->messageReferences())[index].url)) {
    ui::Application::shared().open(*url);
  }
}

void IncomingMessageCell::copyMessage(ui::GestureRecognizer& recognizer) {
  auto& menu = ui::MenuController::shared();
  // One long press reports several states. Acting on the first alone keeps the menu from opening
  // again when the finger moves or lifts, and a menu already visible is left as it is.
  if (recognizer.state() != ui::GestureRecognizerState::began || menu.isMenuVisible()) return;
  // The menu asks the first responder which actions it can perform, so the cell has to take that
  // role before the menu is shown.
  becomeFirstResponder();
  menu.setMenuItems({{"Copy", copyTextAction}});
  menu.showMenu(*chatBubbleView(), chatBubbleView_->bounds());
}

void IncomingMessageCell::copyText() {
  // A message without text leaves whatever the user copied before.
  if (chatMessage && chatMessage->text) ui::Pasteboard::general().setString(htmlToString(*chatMessage->text));
  ui::MenuController::shared().hideMenu(chatBubbleView().get());
}

bool IncomingMessageCell::canPerformAction(const std::string& action, const ui::Object*) const {
  // Refusing other actions keeps the system's own entries, such as Select All, out of the menu.
  return action == copyTextAction;
}

void IncomingMessageCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  messageLabel()->setAttributedText(std::nullopt);
  messageLabel_->setTextColor(botMessageText());
  messageLabel_->setText(std::nullopt);
  htmlTextView()->setAttributedText(ui::AttributedString());
  htmlTextView_->setTextColor(botMessageText());
  htmlTextView_->setText("");
  chatBubbleView()->setBackgroundColor(botMessageBackground());
  // With the message gone, a source tap finds nothing to open and the copy action leaves the
  // pasteboard alone.
  chatMessage = nullptr;
  // Only hides the sources; the bottom constraints stay as they are until the next updateSources
  // sets them.
  containerView()->setHidden(true);
  containerView_->setNeedsLayout();
  settleForReuse(*this, {chatBubbleView_.get(), messageLabel_.get(), htmlTextView_.get()});
}

}  // namespace talvik
