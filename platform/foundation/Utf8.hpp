#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::span<const std::uint8_t> bytes);

inline bool isValidUtf8(std::string_view text) {
  return isValidUtf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The length in bytes of the strict UTF-8 character that starts at `offset`
// (< bytes.size()), or 0 when the bytes there are no such character.
std::size_t utf8CharacterLength(std::span<const std::uint8_t> bytes, std::size_t offset);

}  // namespace platform
