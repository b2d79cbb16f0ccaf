#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ui {

// A range of text in UTF-16 code units, as the platform counts text positions.
struct TextRange {
  std::size_t location = 0;
  std::size_t length = 0;

  std::size_t end() const { return location + length; }
  bool operator==(const TextRange&) const = default;
};

std::size_t utf16Length(std::string_view utf8);
// The byte offset in `utf8` of UTF-16 position `index`, clamped to the text;
// a position inside a surrogate pair moves to the start of its character.
std::size_t utf8Offset(std::string_view utf8, std::size_t index);
// `range` with an end that falls inside a surrogate pair moved out to take
// the whole character (an empty range moves to the start of it).
TextRange wholeCharacters(std::string_view utf8, TextRange range);
// Replaces `range` (clamped to the text) by `replacement`.
std::string replacing(std::string_view utf8, TextRange range, std::string_view replacement);
// The range of the last character (empty when there is none) ending at `position`.
TextRange characterBefore(std::string_view utf8, std::size_t position);

}  // namespace ui
