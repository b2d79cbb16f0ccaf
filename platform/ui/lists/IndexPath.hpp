#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>

namespace ui {

// A position in a table or collection: the section and the row (the item)
// within it. Either may be negative when it comes from arithmetic.
struct IndexPath {
  long section = 0;
  long row = 0;

  static IndexPath make(long row, long section) { return {section, row}; }
  long item() const { return row; }
  // As the platform prints it: "[0, 5]".
  std::string description() const { return "[" + std::to_string(section) + ", " + std::to_string(row) + "]"; }

  auto operator<=>(const IndexPath&) const = default;
  bool operator==(const IndexPath&) const = default;
};

}  // namespace ui

template <>
struct std::hash<ui::IndexPath> {
  std::size_t operator()(const ui::IndexPath& path) const noexcept {
    return std::hash<long>{}(path.section) * 31u + std::hash<long>{}(path.row);
  }
};
