/*
 * Caches row counts and titles from the data source and delegate, so that queries between reloads
 * don't ask them again. The three vectors are sized together in reloadAllComponents() and share
 * the component index.
 */
#include "platform/ui/controls/PickerView.hpp"

#include <algorithm>

namespace ui {

int PickerView::numberOfRows(int component) const {
  if (component < 0 || component >= numberOfComponents()) return 0;
  return rowCounts_[static_cast<std::size_t>(component)];
}

void PickerView::reloadAllComponents() {
  ++reloads_;
  auto source = dataSource();
  auto listener = delegate();
  const int components = source ? std::max(0, source->numberOfComponents(*this)) : 0;
  rowCounts_.assign(static_cast<std::size_t>(components), 0);
  // Unlike the other two vectors, this one keeps its old values, so selections survive a reload;
  // added components start at row 0.
  selected_.resize(static_cast<std::size_t>(components), 0);
  titles_.assign(static_cast<std::size_t>(components), {});
  for (int component = 0; component < components; ++component) {
    const auto index = static_cast<std::size_t>(component);
    const int rows = std::max(0, source->numberOfRows(*this, component));
    rowCounts_[index] = rows;
    // With 3 rows, a selection of 4 becomes 2, and a former -1 becomes 0. Zero rows are handled
    // apart because clamp needs an upper bound that isn't below the lower one.
    selected_[index] = rows == 0 ? -1 : std::clamp(selected_[index], 0, rows - 1);
    for (int row = 0; row < rows; ++row) {
      // Without a delegate an empty entry is still added, so title() can index any valid row.
      titles_[index].push_back(listener ? listener->attributedTitle(*this, row, component) : std::nullopt);
    }
  }
}

void PickerView::selectRow(int row, int component, bool animated) {
  (void)animated;
  // An invalid component has 0 rows, so this check covers it too.
  if (row < 0 || row >= numberOfRows(component)) return;
  selected_[static_cast<std::size_t>(component)] = row;
}

int PickerView::selectedRow(int component) const {
  if (component < 0 || component >= numberOfComponents()) return -1;
  return selected_[static_cast<std::size_t>(component)];
}

std::optional<AttributedString> PickerView::title(int row, int component) const {
  if (row < 0 || row >= numberOfRows(component)) return std::nullopt;
  return titles_[static_cast<std::size_t>(component)][static_cast<std::size_t>(row)];
}

bool PickerView::spinTo(int row, int component) {
  if (!canReceiveTouches() || row < 0 || row >= numberOfRows(component)) return false;
  // Stored before the delegate is told, so that selectedRow() already gives the new row inside the
  // callback.
  selected_[static_cast<std::size_t>(component)] = row;
  if (auto listener = delegate()) listener->didSelectRow(*this, row, component);
  return true;
}

}  // namespace ui
