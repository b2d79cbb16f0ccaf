/*
 * Strips characters from both ends of a text and leaves its middle untouched. The two functions
 * that return a string check the text first: valid UTF-8 is walked by code point with ICU's
 * character properties, anything else byte by byte with ASCII rules. The third works on bytes
 * alone and returns a view into the caller's buffer, so that buffer must outlive the result.
 */
#include "platform/foundation/Trimming.hpp"

#include <unicode/uchar.h>

#include <cstdint>

#include "platform/foundation/Utf8.hpp"

namespace platform {

namespace {

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string trimmingAscii(std::string_view text) { return std::string(trimmingAsciiWhitespace(text)); }

}  // namespace

std::string_view trimmingAsciiWhitespace(std::string_view text) {
  while (!text.empty() && isAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isAsciiSpace(text.back())) text.remove_suffix(1);
  return text;
}

namespace {

// The text is valid UTF-8 here.
std::size_t sequenceLength(char lead) {
  // Where char is signed, a lead byte such as 0xC3 is negative and would pass for ASCII without
  // this cast.
  auto byte = static_cast<std::uint8_t>(lead);
  if (byte < 0x80) return 1;
  if (byte < 0xE0) return 2;
  if (byte < 0xF0) return 3;
  return 4;
}

bool isContinuation(char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

UChar32 codePointAt(std::string_view text, std::size_t offset, std::size_t length) {
  // Indexed by sequence length, 1 to 4; entry 0 is filler. For the bytes C3 A9, 0xC3 & 0x1F is 3,
  // and (3 << 6) | 0x29 gives U+00E9.
  static constexpr std::uint8_t leadMasks[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  UChar32 value = static_cast<std::uint8_t>(text[offset]) & leadMasks[length];
  for (std::size_t index = 1; index < length; ++index) {
    value = (value << 6) | (static_cast<std::uint8_t>(text[offset + index]) & 0x3F);
  }
  return value;
}

// The text without the characters at either end for which `trim` holds;
// the text is valid UTF-8.
template <class Predicate>
std::string_view trimmingCodePoints(std::string_view text, Predicate trim) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto length = sequenceLength(text[begin]);
    if (!trim(codePointAt(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Steps back over continuation bytes to the lead byte, so a character is judged and cut whole.
    // Stopping at `begin` makes a text trimmed to nothing come out empty.
    std::size_t start = end - 1;
    while (start > begin && isContinuation(text[start])) --start;
    if (!trim(codePointAt(text, start, end - start))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// Letters, marks and numbers of every script.
bool isAlphanumeric(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0; }

bool isAsciiAlphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string trimmingWhitespaceAndNewlines(std::string_view text) {
  if (!isValidUtf8(text)) return trimmingAscii(text);
  return std::string(trimmingCodePoints(text, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; }));
}

std::string trimmingNonAlphanumerics(std::string_view text) {
  if (!isValidUtf8(text)) {
    while (!text.empty() && !isAsciiAlphanumeric(text.front())) text.remove_prefix(1);
    while (!text.empty() && !isAsciiAlphanumeric(text.back())) text.remove_suffix(1);
    return std::string(text);
  }
  return std::string(trimmingCodePoints(text, [](UChar32 c) { return !isAlphanumeric(c); }));
}

}  // namespace platform
