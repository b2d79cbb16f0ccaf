#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Font.hpp"
#include "platform/graphics/Geometry.hpp"

namespace ui {

// The deterministic text metric model that stands in for font rendering.
//
// Advance of one code point, in multiples of the point size:
//   0    combining marks, variation selectors, zero-width spaces and joiners
//   1.0  wide characters (CJK, Hangul, full-width forms, emoji and other
//        code points from U+1F000 up)
//   0.5  everything else, spaces included
// A line is 1.2 times the point size high. Lines break at "\n" and, when a
// width is given, greedily at spaces; a word wider than the line breaks
// between characters. Spaces at the end of a line take no width.
class TextMetrics {
public:
  static constexpr double unbounded = std::numeric_limits<double>::infinity();

  struct Layout {
    std::vector<std::string> lines;
    Size size;  // widest line and lines x line height
  };

  static double advance(char32_t codePoint, const Font& font);
  static double width(std::string_view text, const Font& font);
  // maxLines 0 means no limit.
  static Layout layout(std::string_view text, const Font& font, double maxWidth = unbounded, std::size_t maxLines = 0);
  static Size size(std::string_view text, const Font& font, double maxWidth = unbounded, std::size_t maxLines = 0) {
    return layout(text, font, maxWidth, maxLines).size;
  }
  // The height that `text` needs inside `width` (one line height for empty text is
  // not added: empty text is 0 high).
  static double height(std::string_view text, double width, const Font& font) { return size(text, font, width).height; }
};

// Decodes UTF-8; malformed bytes (overlong forms, surrogates and values
// above U+10FFFF included) decode as U+FFFD one byte at a time.
std::vector<char32_t> decodeUtf8(std::string_view text);
struct DecodedCharacter {
  char32_t codePoint = 0;
  std::size_t bytes = 0;
};
// The character that starts at byte `offset` (< text.size()), decoded as decodeUtf8 does.
DecodedCharacter decodeUtf8Character(std::string_view text, std::size_t offset);
std::string encodeUtf8(char32_t codePoint);
// `text` with each malformed byte replaced by U+FFFD, as decodeUtf8 reads it.
std::string wellFormedUtf8(std::string text);

}  // namespace ui
