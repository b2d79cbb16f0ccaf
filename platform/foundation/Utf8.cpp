#include "platform/foundation/Utf8.hpp"

#include <cstring>

namespace platform {

std::size_t utf8CharacterLength(std::span<const std::uint8_t> bytes, std::size_t offset) {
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
  if (extra >= available) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t k = 2; k <= extra; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
  }
  return extra + 1;
}

bool isValidUtf8(std::span<const std::uint8_t> bytes) {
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
    const std::size_t length = utf8CharacterLength(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace platform
