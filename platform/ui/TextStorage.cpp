/*
 * Edits the text in UTF-16 units and tells the delegate afterwards, so the delegate already sees
 * the new text.
 */
#include "platform/ui/TextStorage.hpp"

#include <algorithm>

namespace ui {

void TextStorage::replaceCharacters(TextRange range, const std::string& replacement) {
  std::size_t oldLength = length();
  // Clamping the location first keeps the subtraction below from wrapping. With length 5, {3, 10}
  // becomes {3, 2} and {9, 1} becomes {5, 0}.
  range.location = std::min(range.location, oldLength);
  range.length = std::min(range.length, oldLength - range.location);
  text_ = replacing(text_, range, replacement);
  long change = static_cast<long>(length()) - static_cast<long>(oldLength);
  if (auto listener = delegate())
    listener->didProcessEditing(*this, TextStorageEditActions::editedCharacters,
                                {range.location, utf16Length(replacement)}, change);
}

void TextStorage::editAttributes(TextRange range) {
  if (auto listener = delegate()) listener->didProcessEditing(*this, TextStorageEditActions::editedAttributes, range, 0);
}

}  // namespace ui
