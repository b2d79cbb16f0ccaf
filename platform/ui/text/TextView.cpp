/*
 * Connects the editing calls of a text view with its storage, its caret and its delegate.
 * Whole-text setters write to the storage directly, while typing and deleting go through
 * replace(), which asks the delegate before it changes anything. Content, fitting and intrinsic
 * sizes share textHeight(). Focus changes hand the delegate's should and did methods to
 * changeEditing() along with the scroll view's own change.
 */
#include "platform/ui/text/TextView.hpp"

#include <algorithm>
#include <utility>

#include "platform/system/NotificationCenter.hpp"
#include "platform/ui/text/EditingChange.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/text/TextMetrics.hpp"

namespace ui {

TextView::TextView(Rect frame) : ScrollView(frame) {}

void TextView::setText(const std::string& text) {
  storage_->setString(text);
  selection_ = {storage_->length(), 0};
  invalidateIntrinsicContentSize();
}

void TextView::setAttributedText(AttributedString text) {
  storage_->setAttributedString(std::move(text));
  selection_ = {storage_->length(), 0};
  invalidateIntrinsicContentSize();
}

void TextView::setFont(const Font& font) {
  font_ = font;
  invalidateIntrinsicContentSize();
}

void TextView::setEditable(bool editable) {
  editable_ = editable;
  // Focus is given up only when selecting is off too, the same condition under which
  // canBecomeFirstResponder() turns false.
  if (!editable && isFirstResponder() && !selectable_) resignFirstResponder();
}

void TextView::setTextContainerInset(EdgeInsets inset) {
  inset_ = inset;
  invalidateIntrinsicContentSize();
}

void TextView::selectRange(TextRange range) {
  std::size_t length = storage_->length();
  range.location = std::min(range.location, length);
  range.length = std::min(range.length, length - range.location);
  selection_ = range;
  if (auto listener = delegate()) listener->textViewDidChangeSelection(*this);
}

bool TextView::replace(TextRange range, const std::string& replacement) {
  if (!editable_) return false;
  // Holds the view through the delegate calls below, any of which could drop its last other owner;
  // the notification carries the same pointer.
  auto keepAlive = sharedAs<TextView>();
  if (auto listener = delegate(); listener && !listener->shouldChangeText(*this, range, replacement)) return false;
  storage_->replaceCharacters(range, replacement);
  // The caret lands behind the new text: replacing {2, 3} by "ab" puts it at 4. This comes before
  // the announcements, so listeners read the new caret.
  selection_ = {range.location + utf16Length(replacement), 0};
  // The delegate is fetched anew for each message, so one exchanged during an earlier call gets
  // the later ones.
  if (auto listener = delegate()) listener->textViewDidChange(*this);
  NotificationCenter::defaultCenter()->post(notifications::textViewTextDidChange, keepAlive);
  if (auto listener = delegate()) listener->textViewDidChangeSelection(*this);
  return true;
}

bool TextView::insertText(const std::string& text) { return replace(selection_, text); }

bool TextView::deleteBackward() {
  // Without a selection the whole character before the caret goes, two units for a surrogate pair.
  // At the start of the text the range is empty, and the delegate is not asked.
  TextRange range = selection_.length > 0 ? selection_ : characterBefore(text(), selection_.location);
  if (range.length == 0) return false;
  return replace(range, "");
}

void TextView::activateLink(const platform::URL& url, TextRange range) {
  if (auto listener = delegate(); listener && !listener->shouldInteractWith(*this, url, range)) return;
  Application::shared().open(url);
}

double TextView::textHeight(double width) const {
  // The padding counts once for each side: a width of 320 with padding 5 and no side insets leaves
  // 310. When nothing is left, the text is measured without a width limit. A negative line maximum
  // is raised to 0 before the cast, which would turn it into a huge count.
  double available = width - inset_.left - inset_.right - 2 * container_.lineFragmentPadding;
  double height = TextMetrics::size(text(), font_, available > 0 ? available : TextMetrics::unbounded,
                                    static_cast<std::size_t>(std::max(container_.maximumNumberOfLines, 0)))
                      .height;
  // An empty text view still holds the caret's line.
  return std::max(height, font_.lineHeight()) + inset_.top + inset_.bottom;
}

Size TextView::contentSize() const {
  if (contentSizeOverride_) return *contentSizeOverride_;
  return {bounds().size.width, textHeight(bounds().size.width)};
}

Size TextView::sizeThatFits(Size size) const { return {size.width, textHeight(size.width)}; }

Size TextView::intrinsicContentSize() const {
  // A scrolling view reports no height of its own, so its text can grow without pushing the
  // layout.
  if (isScrollEnabled()) return {noIntrinsicMetric, noIntrinsicMetric};
  return {noIntrinsicMetric, textHeight(bounds().size.width)};
}

bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  return changeEditing(
      *this, &TextViewDelegate::textViewShouldBeginEditing, [this] { return ScrollView::becomeFirstResponder(); },
      &TextViewDelegate::textViewDidBeginEditing);
}

bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  return changeEditing(
      *this, &TextViewDelegate::textViewShouldEndEditing, [this] { return ScrollView::resignFirstResponder(); },
      &TextViewDelegate::textViewDidEndEditing);
}

}  // namespace ui
