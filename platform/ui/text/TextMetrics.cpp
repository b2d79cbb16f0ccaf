/*
 * Measures and wraps text by simple per-character widths, and converts between UTF-8 and code
 * points. Layout decodes the text, splits it into paragraphs at newlines and feeds them to a line
 * breaker, then encodes the finished lines and measures them again. The same advance rule serves
 * both breaking and measuring, so the two agree. Decoding turns malformed input into replacement
 * characters and always moves forward, so any byte sequence can be laid out.
 */
#include "platform/ui/text/TextMetrics.hpp"

#include <algorithm>

#include "platform/foundation/Utf8.hpp"

namespace ui {

namespace {

bool isZeroWidth(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || c == 0xFEFF;
}

bool isWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) || c >= 0x1F000;
}

struct Word {
  std::u32string text;
  bool followedBySpace = false;
};

// Takes paragraphs one after another and gathers their lines until takeLines moves them out. It
// keeps a reference to the font, which must outlive it. The line width includes trailing spaces,
// because the next word has to fit after them.
class LineBreaker {
public:
  LineBreaker(const Font& font, double maxWidth) : font_(font), maxWidth_(maxWidth) {}

  void addParagraph(const std::u32string& paragraph) {
    startLine();
    std::u32string word;
    for (char32_t c : paragraph) {
      if (c == U' ') {
        addWord(word);
        word.clear();
        appendSpace();
      } else {
        word.push_back(c);
      }
    }
    // The last word has no space after it to trigger this. An empty paragraph still yields one
    // empty line.
    addWord(word);
    finishLine();
  }

  std::vector<std::u32string> takeLines() { return std::move(lines_); }

private:
  double widthOf(const std::u32string& text) const {
    double total = 0;
    for (char32_t c : text) total += TextMetrics::advance(c, font_);
    return total;
  }

  void startLine() {
    line_.clear();
    lineWidth_ = 0;
    trailingSpaces_ = 0;
  }

  void finishLine() {
    // Cuts only the spaces at the end: "ab" and two spaces become "ab", while leading and inner
    // spaces stay.
    line_.erase(line_.size() - trailingSpaces_);
    lines_.push_back(line_);
  }

  // A space never starts a new line, even past the width limit; it counts when the next word is
  // placed and is dropped if the line ends here.
  void appendSpace() {
    line_.push_back(U' ');
    lineWidth_ += TextMetrics::advance(U' ', font_);
    ++trailingSpaces_;
  }

  void addWord(const std::u32string& word) {
    if (word.empty()) return;
    double wordWidth = widthOf(word);
    // A line of nothing but spaces does not count as text, so a word that does not fit after them
    // causes no blank line.
    bool lineHasText = line_.size() > trailingSpaces_;
    // At point size 10 and width 20, "abc " measures 20, so "de" would reach 30 and moves to the
    // next line.
    if (lineHasText && lineWidth_ + wordWidth > maxWidth_) {
      finishLine();
      startLine();
    }
    if (lineWidth_ + wordWidth <= maxWidth_) {
      line_ += word;
      lineWidth_ += wordWidth;
      trailingSpaces_ = 0;
      return;
    }
    // Wider than a whole line: break between characters.
    for (char32_t c : word) {
      double step = TextMetrics::advance(c, font_);
      // Each line takes at least one character, even one wider than the limit. At point size 10
      // and width 10, "abc" becomes "ab" and "c", and the line with "c" stays open for the next
      // word.
      if (line_.size() > trailingSpaces_ && lineWidth_ + step > maxWidth_) {
        finishLine();
        startLine();
      }
      line_.push_back(c);
      lineWidth_ += step;
      trailingSpaces_ = 0;
    }
  }

  const Font& font_;
  double maxWidth_;
  std::vector<std::u32string> lines_;
  std::u32string line_;
  double lineWidth_ = 0;
  std::size_t trailingSpaces_ = 0;
};

std::string encode(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) out += encodeUtf8(c);
  return out;
}

}  // namespace

double TextMetrics::advance(char32_t codePoint, const Font& font) {
  // Must come before the wide test: the selectors from U+E0100 also lie above U+1F000 and would
  // otherwise count as wide.
  if (isZeroWidth(codePoint)) return 0;
  return (isWide(codePoint) ? 1.0 : 0.5) * font.pointSize;
}

double TextMetrics::width(std::string_view text, const Font& font) {
  double total = 0;
  for (char32_t c : decodeUtf8(text)) total += advance(c, font);
  return total;
}

TextMetrics::Layout TextMetrics::layout(std::string_view text, const Font& font, double maxWidth,
                                        std::size_t maxLines) {
  Layout result;
  if (text.empty()) return result;
  // Written as a negation so that NaN, like zero and negative widths, means no limit.
  if (!(maxWidth > 0)) maxWidth = unbounded;
  LineBreaker breaker(font, maxWidth);
  std::u32string paragraph;
  for (char32_t c : decodeUtf8(text)) {
    if (c == U'\n') {
      breaker.addParagraph(paragraph);
      paragraph.clear();
    } else if (c != U'\r') {
      paragraph.push_back(c);
    }
  }
  // Adds what follows the last newline, so "a\n" gives two lines, the second one empty.
  breaker.addParagraph(paragraph);
  auto lines = breaker.takeLines();
  // Cut before measuring, so dropped lines affect neither width nor height.
  if (maxLines > 0 && lines.size() > maxLines) lines.resize(maxLines);
  for (const auto& line : lines) {
    std::string encoded = encode(line);
    result.size.width = std::max(result.size.width, width(encoded, font));
    result.lines.push_back(std::move(encoded));
  }
  result.size.height = static_cast<double>(lines.size()) * font.lineHeight();
  return result;
}

DecodedCharacter decodeUtf8Character(std::string_view text, std::size_t offset) {
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const std::size_t length = platform::utf8CharacterLength(bytes, offset);
  if (length == 0) return {0xFFFD, 1};
  if (length == 1) return {bytes[offset], 1};
  // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // E2 82 AC starts with 2, then grows to 0x82 and 0x20AC.
  char32_t value = bytes[offset] & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (bytes[offset + k] & 0x3F);
  return {value, length};
}

std::vector<char32_t> decodeUtf8(std::string_view text) {
  std::vector<char32_t> out;
  // Each code point uses at least one byte, so the byte count is enough room.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto character = decodeUtf8Character(text, i);
    out.push_back(character.codePoint);
    i += character.bytes;
  }
  return out;
}

std::string encodeUtf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string wellFormedUtf8(std::string text) {
  if (platform::isValidUtf8(text)) return text;
  std::string out;
  for (char32_t c : decodeUtf8(text)) out += encodeUtf8(c);
  return out;
}

}  // namespace ui
