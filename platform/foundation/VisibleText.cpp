/*
 * Rewrites text for display in one pass, measuring each character with the strict UTF-8 reader and
 * either copying it or replacing it with an escape. Both public forms share that pass and differ
 * only in how line breaks are treated. Shortening is separate and escapes nothing itself.
 */
#include "platform/foundation/VisibleText.hpp"

#include <cstdint>
#include <span>

#include "platform/foundation/Utf8.hpp"

namespace platform {

namespace {

enum class LineBreaks { kept, escaped };

bool isControl(std::uint8_t byte) { return (byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F; }

// U+0080..U+009F are C2 80..C2 9F in UTF-8.
bool isC1Control(std::span<const std::uint8_t> character) {
  // No lower bound is needed: the character was measured as strict UTF-8, so its second byte is at
  // least 0x80.
  return character.size() == 2 && character[0] == 0xC2 && character[1] < 0xA0;
}

// U+202A..U+202E are E2 80 AA..E2 80 AE, U+2066..U+2069 are E2 81 A6..E2 81 A9.
bool isBidiControl(std::span<const std::uint8_t> character) {
  if (character.size() != 3 || character[0] != 0xE2) return false;
  return (character[1] == 0x80 && character[2] >= 0xAA && character[2] <= 0xAE) ||
         (character[1] == 0x81 && character[2] >= 0xA6 && character[2] <= 0xA9);
}

// Writes the highest digit first: 0x9b with two digits shifts by 4 for "9", then by 0 for "b".
void appendHex(std::string& shown, std::uint32_t value, int digits) {
  constexpr const char* hex = "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) shown += hex[(value >> shift) & 0xF];
}

// A line feed gets here only when line breaks are escaped; a carriage return always does, and
// shows as "\x0d" when they are kept.
void appendByteEscape(std::string& shown, std::uint8_t byte, LineBreaks lineBreaks) {
  if (lineBreaks == LineBreaks::escaped && byte == '\n') {
    shown += "\\n";
  } else if (lineBreaks == LineBreaks::escaped && byte == '\r') {
    shown += "\\r";
  } else {
    shown += "\\x";
    appendHex(shown, byte, 2);
  }
}

std::string shownAsText(std::string_view text, LineBreaks lineBreaks) {
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const auto length = platform::utf8CharacterLength(bytes, at);
    const bool lineFeed = length == 1 && bytes[at] == '\n';
    // A bad byte is escaped alone and reading resumes at the next one, so E2 82 41 gives
    // "\xe2\x82A" and the valid "A" survives.
    if (length == 0 || (length == 1 && isControl(bytes[at])) || (lineFeed && lineBreaks == LineBreaks::escaped)) {
      appendByteEscape(shown, bytes[at], lineBreaks);
      ++at;
      continue;
    }
    const auto character = bytes.subspan(at, length);
    if (isC1Control(character) || isBidiControl(character)) {
      shown += "\\u";
      // Four digits are enough, since the highest character escaped here is U+2069.
      appendHex(shown, platform::utf8CodePoint(character), 4);
    } else {
      shown.append(text.substr(at, length));
    }
    at += length;
  }
  return shown;
}

}  // namespace

std::string visibleText(std::string_view text) { return shownAsText(text, LineBreaks::kept); }

std::string visibleLine(std::string_view text) { return shownAsText(text, LineBreaks::escaped); }

std::string excerpt(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // text[cut] exists because the text is longer than maxBytes. For 61 C3 A9 and a limit of 2, the
  // cut falls on A9 and moves back to 1, giving "a... (3 bytes)".
  std::size_t cut = maxBytes;
  // Not inside a character: back off over the continuation bytes at the cut,
  // of which UTF-8 has at most three.
  const auto continues = [&](std::size_t at) { return (static_cast<std::uint8_t>(text[at]) & 0xC0) == 0x80; };
  while (cut > 0 && maxBytes - cut < 3 && continues(cut)) --cut;
  return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace platform
