#include "platform/foundation/VisibleText.hpp"

#include <cstdint>
#include <span>

#include "platform/foundation/Utf8.hpp"

namespace platform {

namespace {

bool isControl(std::uint8_t byte) { return (byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F; }

// U+0080..U+009F are C2 80..C2 9F in UTF-8.
bool isC1Control(std::span<const std::uint8_t> character) {
  return character.size() == 2 && character[0] == 0xC2 && character[1] < 0xA0;
}

void appendEscape(std::string& shown, const char* prefix, std::uint8_t code) {
  constexpr const char* digits = "0123456789abcdef";
  shown += prefix;
  shown += digits[code >> 4];
  shown += digits[code & 0xF];
}

}  // namespace

std::string visibleText(std::string_view text) {
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const auto length = platform::utf8CharacterLength(bytes, at);
    if (length == 0 || (length == 1 && isControl(bytes[at]))) {
      appendEscape(shown, "\\x", bytes[at]);
      ++at;
      continue;
    }
    if (isC1Control(bytes.subspan(at, length))) {
      appendEscape(shown, "\\u00", bytes[at + 1]);
    } else {
      shown.append(text.substr(at, length));
    }
    at += length;
  }
  return shown;
}

std::string excerpt(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  std::size_t cut = maxBytes;
  // Not inside a character: back off over the continuation bytes at the cut,
  // of which UTF-8 has at most three.
  const auto continues = [&](std::size_t at) { return (static_cast<std::uint8_t>(text[at]) & 0xC0) == 0x80; };
  while (cut > 0 && maxBytes - cut < 3 && continues(cut)) --cut;
  return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace platform
