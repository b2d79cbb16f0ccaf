/*
 * Keeps the text and a UTF-16 selection in step. Typing and deleting both end in replace, which
 * asks the delegate, changes text and caret, and only then sends the notification, the control
 * event and the selection report. Focus changes hand changeEditing a question, the base-class step
 * and a report, and send their control event only on success.
 */
#include "platform/ui/text/TextField.hpp"

#include <algorithm>

#include "platform/system/NotificationCenter.hpp"
#include "platform/ui/text/EditingChange.hpp"
#include "platform/ui/text/TextMetrics.hpp"

namespace ui {

void TextField::setText(std::string text) {
  text_ = std::move(text);
  selection_ = {utf16Length(text_), 0};
  invalidateIntrinsicContentSize();
}

void TextField::setLeftView(std::shared_ptr<View> view) {
  // The old view leaves before the new one enters, so setting null just removes it and setting the
  // same view again adds it back.
  if (leftView_) leftView_->removeFromSuperview();
  leftView_ = std::move(view);
  if (leftView_) addSubview(leftView_);
}

void TextField::setRightView(std::shared_ptr<View> view) {
  if (rightView_) rightView_->removeFromSuperview();
  rightView_ = std::move(view);
  if (rightView_) addSubview(rightView_);
}

void TextField::selectRange(TextRange range) {
  std::size_t length = utf16Length(text_);
  // The location is clamped first so that the subtraction below cannot wrap: {3, 10} in a text of
  // five units becomes {3, 2}.
  range.location = std::min(range.location, length);
  range.length = std::min(range.length, length - range.location);
  selection_ = range;
  if (auto listener = delegate()) listener->textFieldDidChangeSelection(*this);
}

bool TextField::replace(TextRange range, const std::string& replacement) {
  // The delegate or an observer may drop the last outside owner of this field; this reference
  // keeps it alive until the call ends.
  auto keepAlive = sharedAs<TextField>();
  if (auto listener = delegate(); listener && !listener->shouldChangeCharacters(*this, range, replacement))
    return false;
  text_ = replacing(text_, range, replacement);
  // The caret lands after the new text: replacing {1, 2} with "xyz" puts it at 4.
  selection_ = {range.location + utf16Length(replacement), 0};
  invalidateIntrinsicContentSize();
  NotificationCenter::defaultCenter()->post(notifications::textFieldTextDidChange, keepAlive);
  sendActions(ControlEvents::editingChanged);
  // Fetched again, since the handlers above may have changed or removed the delegate.
  if (auto listener = delegate()) listener->textFieldDidChangeSelection(*this);
  return true;
}

bool TextField::insertText(const std::string& text) { return replace(selection_, text); }

bool TextField::deleteBackward() {
  TextRange range = selection_.length > 0 ? selection_ : characterBefore(text_, selection_.location);
  // A caret at the start has nothing to delete, so the delegate is not asked.
  if (range.length == 0) return false;
  return replace(range, "");
}

bool TextField::pressReturn() {
  auto listener = delegate();
  if (listener && !listener->textFieldShouldReturn(*this)) return false;
  sendActions(ControlEvents::editingDidEndOnExit);
  return true;
}

bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  const bool began = changeEditing(
      *this, &TextFieldDelegate::textFieldShouldBeginEditing, [this] { return Control::becomeFirstResponder(); },
      &TextFieldDelegate::textFieldDidBeginEditing);
  if (began) sendActions(ControlEvents::editingDidBegin);
  return began;
}

bool TextField::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  const bool ended = changeEditing(
      *this, &TextFieldDelegate::textFieldShouldEndEditing, [this] { return Control::resignFirstResponder(); },
      &TextFieldDelegate::textFieldDidEndEditing);
  if (ended) sendActions(ControlEvents::editingDidEnd);
  return ended;
}

Size TextField::intrinsicContentSize() const {
  // The conditional makes a temporary string, which this reference keeps alive until the function
  // returns.
  const std::string& shown = text_.empty() ? placeholder_.value_or("") : text_;
  return {TextMetrics::width(shown, font_), font_.lineHeight()};
}

}  // namespace ui
