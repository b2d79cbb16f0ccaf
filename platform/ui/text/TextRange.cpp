/*
 * Translates between UTF-16 positions, in which ranges are given, and byte offsets in UTF-8 text.
 * Everything steps through the text with the same decoder and unit count, so lengths, offsets and
 * edits agree even on malformed bytes. Positions past the end act as the end when text is
 * replaced.
 */
#include "platform/ui/text/TextRange.hpp"

#include <algorithm>

#include "platform/ui/text/TextMetrics.hpp"

namespace ui {

namespace {

// Code points from U+10000 up take a surrogate pair in UTF-16.
std::size_t unitsOf(char32_t c) { return c >= 0x10000 ? 2 : 1; }

}  // namespace

std::size_t utf16Length(std::string_view utf8) {
  // Character by character: a long text needs no array of its code points.
  std::size_t units = 0;
  for (std::size_t offset = 0; offset < utf8.size();) {
    const auto character = decodeUtf8Character(utf8, offset);
    units += unitsOf(character.codePoint);
    offset += character.bytes;
  }
  return units;
}

std::size_t utf8Offset(std::string_view utf8, std::size_t index) {
  std::size_t units = 0;
  std::size_t offset = 0;
  // Steps exactly as utf16Length counts, so a malformed byte is one unit here too.
  while (offset < utf8.size()) {
    const auto character = decodeUtf8Character(utf8, offset);
    const std::size_t width = unitsOf(character.codePoint);
    // An index inside a surrogate pair stops before that character: index 1 in a lone U+1F600
    // gives offset 0.
    if (units + width > index) break;
    units += width;
    offset += character.bytes;
  }
  return offset;
}

// Widens a range that cuts through a surrogate pair. In "a", U+1F600, "b", the range {2, 1} starts
// inside the pair and becomes {1, 2}.
TextRange wholeCharacters(std::string_view utf8, TextRange range) {
  std::size_t start = range.location;
  std::size_t end = range.end();
  std::size_t units = 0;
  for (std::size_t offset = 0; offset < utf8.size() && units < range.end();) {
    const auto character = decodeUtf8Character(utf8, offset);
    const std::size_t next = units + unitsOf(character.codePoint);
    if (units < range.location && range.location < next) start = units;
    if (units < range.end() && range.end() < next) end = next;
    units = next;
    offset += character.bytes;
  }
  // An empty range stays empty and moves to the front of the character it fell in.
  if (range.length == 0) end = start;
  return {start, end - start};
}

std::string replacing(std::string_view utf8, TextRange range, std::string_view replacement) {
  std::size_t begin = utf8Offset(utf8, range.location);
  std::size_t end = std::max(begin, utf8Offset(utf8, range.end()));
  std::string out(utf8.substr(0, begin));
  out += replacement;
  out += utf8.substr(end);
  return out;
}

TextRange characterBefore(std::string_view utf8, std::size_t position) {
  std::size_t end = std::min(position, utf16Length(utf8));
  if (end == 0) return {0, 0};
  std::size_t byteEnd = utf8Offset(utf8, end);
  std::size_t byteStart = byteEnd;
  // Skips continuation bytes back to the lead byte. With "a" and U+1F600 and position 3, it goes
  // from byte 5 to byte 1, giving {1, 2}.
  do {
    --byteStart;
  } while (byteStart > 0 && (static_cast<unsigned char>(utf8[byteStart]) & 0xC0) == 0x80);
  std::size_t width = utf16Length(utf8.substr(byteStart, byteEnd - byteStart));
  return {end - width, width};
}

}  // namespace ui
