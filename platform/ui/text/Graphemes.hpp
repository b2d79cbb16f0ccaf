#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace ui {

// User-perceived characters (extended grapheme clusters, by ICU), which is
// what the platform counts as the characters of a string.
class Graphemes {
public:
  static std::size_t count(std::string_view utf8);
  // Byte offsets in `utf8` where characters start, followed by its size.
  static std::vector<std::size_t> boundaries(std::string_view utf8);
  // The byte offset where character `index` starts, clamped to the end.
  static std::size_t offset(std::string_view utf8, std::size_t index);
};

}  // namespace ui
