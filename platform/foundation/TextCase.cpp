#include "platform/foundation/TextCase.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/foundation/Utf8.hpp"

namespace platform {

namespace {

// Moves the ASCII letters from `from` on (a or A) to the other case, keeping every other byte.
std::string shiftAsciiLetters(std::string_view text, char from, char to) {
  std::string out(text);
  for (char& c : out)
    if (c >= from && c <= from + 25) c = static_cast<char>(c - from + to);
  return out;
}

}  // namespace

std::string uppercased(std::string_view text) {
  if (!isValidUtf8(text)) return shiftAsciiLetters(text, 'a', 'A');
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string out;
  unicode.toUpper(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

std::string asciiLowercased(std::string_view text) { return shiftAsciiLetters(text, 'A', 'a'); }

}  // namespace platform
