/*
 * Keeps the attributed text and tells the delegate about edits once they are done. The mutators
 * change text_ first and then end in report(), so a listener that reads the storage sees the new
 * text. The reported range counts in the new text, and the change of length is signed.
 */
#include "platform/ui/text/TextStorage.hpp"

#include <algorithm>
#include <utility>

namespace ui {

void TextStorage::replaceCharacters(TextRange range, const std::string& replacement) {
  std::size_t oldLength = length();
  // The location is clamped first, so that the subtraction below cannot wrap. With 5 units of
  // text, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}, an append.
  range.location = std::min(range.location, oldLength);
  range.length = std::min(range.length, oldLength - range.location);
  text_.replaceCharacters(range, replacement);
  report(TextStorageEditActions::editedCharacters, {range.location, utf16Length(replacement)},
         static_cast<long>(length()) - static_cast<long>(oldLength));
}

void TextStorage::setString(const std::string& text) {
  // Taken while text_ still holds the old text; going from 5 units to 2 reports -3.
  long change = static_cast<long>(utf16Length(text)) - static_cast<long>(length());
  text_ = AttributedString(text);
  report(TextStorageEditActions::editedCharacters, {0, text_.length()}, change);
}

void TextStorage::report(TextStorageEditActions actions, TextRange editedRange, long changeInLength) {
  if (auto listener = delegate()) listener->didProcessEditing(*this, actions, editedRange, changeInLength);
}

void TextStorage::setAttributedString(AttributedString text) {
  long change = static_cast<long>(text.length()) - static_cast<long>(length());
  text_ = std::move(text);
  report(TextStorageEditActions::editedCharacters | TextStorageEditActions::editedAttributes, {0, text_.length()},
         change);
}

void TextStorage::addAttribute(AttributeKey key, AttributeValue value, TextRange range) {
  text_.addAttribute(key, std::move(value), range);
  editAttributes(range);
}

void TextStorage::removeAttribute(AttributeKey key, TextRange range) {
  text_.removeAttribute(key, range);
  editAttributes(range);
}

void TextStorage::editAttributes(TextRange range) { report(TextStorageEditActions::editedAttributes, range, 0); }

}  // namespace ui
