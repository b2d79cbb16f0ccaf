#include "platform/foundation/Utf8.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace platform {

namespace {

// A character begun at the end of the bytes that its next bytes may still complete.
constexpr std::size_t cutShort = std::numeric_limits<std::size_t>::max();

// The length of the character at `offset`, 0 when the bytes there can be no
// character, or `cutShort`.
std::size_t characterLength(std::span<const std::uint8_t> bytes, std::size_t offset) {
  const std::uint8_t* p = bytes.data() + offset;
  const std::size_t available = bytes.size() - offset;
  const std::uint8_t c = p[0];
  if (c < 0x80) return 1;
  std::size_t extra;
  // The allowed range of the second byte shuts out overlong forms,
  // surrogates and values above U+10FFFF.
  std::uint8_t low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (available < 2) return cutShort;
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t k = 2; k <= extra; ++k) {
    if (k >= available) return cutShort;
    if ((p[k] & 0xC0) != 0x80) return 0;
  }
  return extra + 1;
}

// Where the valid characters of `bytes` end: at its end, or at a character cut
// short by it; nothing when a byte can begin no valid UTF-8.
std::optional<std::size_t> validCharactersEnd(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Skip ASCII eight bytes at a time.
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const std::size_t length = characterLength(bytes, i);
    if (length == 0) return std::nullopt;
    if (length == cutShort) return i;
    i += length;
  }
  return n;
}

}  // namespace

std::size_t utf8CharacterLength(std::span<const std::uint8_t> bytes, std::size_t offset) {
  const std::size_t length = characterLength(bytes, offset);
  return length == cutShort ? 0 : length;
}

char32_t utf8CodePoint(std::span<const std::uint8_t> character) {
  if (character.size() == 1) return character[0];
  // The lead byte keeps 5, 4 or 3 bits of a character 2, 3 or 4 bytes long; each further byte 6.
  char32_t value = character[0] & (0x7Fu >> character.size());
  for (std::size_t i = 1; i < character.size(); ++i) value = value << 6 | (character[i] & 0x3Fu);
  return value;
}

bool isValidUtf8(std::span<const std::uint8_t> bytes) { return validCharactersEnd(bytes) == bytes.size(); }

bool Utf8Validator::add(std::span<const std::uint8_t> bytes) {
  if (!valid_) return false;
  if (bytes.empty()) return true;
  if (openLength_ > 0) {
    // The open character first, completed from the front of this piece.
    std::uint8_t joined[4];
    const std::size_t take = std::min(bytes.size(), sizeof joined - openLength_);
    std::memcpy(joined, open_, openLength_);
    std::memcpy(joined + openLength_, bytes.data(), take);
    const std::size_t length = characterLength(std::span(joined, openLength_ + take), 0);
    if (length == 0) return valid_ = false;
    if (length == cutShort) {
      // Still open: the whole piece went into it.
      std::memcpy(open_ + openLength_, bytes.data(), take);
      openLength_ += take;
      return true;
    }
    bytes = bytes.subspan(length - openLength_);
    openLength_ = 0;
  }
  const auto end = validCharactersEnd(bytes);
  if (!end) return valid_ = false;
  openLength_ = bytes.size() - *end;
  if (openLength_ > 0) std::memcpy(open_, bytes.data() + *end, openLength_);
  return true;
}

void Utf8Validator::reset() {
  openLength_ = 0;
  valid_ = true;
}

}  // namespace platform
