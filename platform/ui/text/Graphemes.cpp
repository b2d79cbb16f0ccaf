/*
 * Splits UTF-8 into grapheme clusters with ICU's root-locale rules; counting and index lookup each
 * redo the whole split, so their cost grows with the text.
 */
#include "platform/ui/text/Graphemes.hpp"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace ui {

std::vector<std::size_t> Graphemes::boundaries(std::string_view utf8) {
  std::vector<std::size_t> result;
  if (utf8.empty()) return {0};
  UErrorCode status = U_ZERO_ERROR;
  UText* text = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
  std::unique_ptr<icu::BreakIterator> iterator(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // ICU calls do nothing once the status holds a failure, so one check covers both steps above.
  if (U_FAILURE(status) || !iterator) {
    utext_close(text);
    // Without ICU data every byte counts alone; never reached with a sound installation.
    for (std::size_t i = 0; i <= utf8.size(); ++i) result.push_back(i);
    return result;
  }
  iterator->setText(text, status);
  // Positions in a UTF-8 UText are bytes: "e", U+0301, "x" gives 0, 3, 4.
  for (int32_t boundary = iterator->first(); boundary != icu::BreakIterator::DONE; boundary = iterator->next())
    result.push_back(static_cast<std::size_t>(boundary));
  iterator.reset();
  utext_close(text);
  return result;
}

// The closing offset is no character; empty text yields {0}, so this cannot wrap below zero.
std::size_t Graphemes::count(std::string_view utf8) { return boundaries(utf8).size() - 1; }

std::size_t Graphemes::offset(std::string_view utf8, std::size_t index) {
  auto all = boundaries(utf8);
  return index < all.size() ? all[index] : utf8.size();
}

}  // namespace ui
