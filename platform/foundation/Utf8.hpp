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

// The code point of one strict UTF-8 character, as utf8CharacterLength measures it.
char32_t utf8CodePoint(std::span<const std::uint8_t> character);

// Strict UTF-8 that arrives in pieces: a character may be cut by the end of a
// piece and completed by the next, and bad bytes are found in the piece that
// brings them.
class Utf8Validator {
public:
  // False once the bytes so far can no longer begin valid UTF-8.
  bool add(std::span<const std::uint8_t> bytes);
  // The bytes so far are valid UTF-8 and end no character early.
  bool isComplete() const { return valid_ && openLength_ == 0; }
  void reset();

private:
  std::uint8_t open_[3] = {};  // the start of a character cut by the end of a piece
  std::size_t openLength_ = 0;
  bool valid_ = true;
};

}  // namespace platform
