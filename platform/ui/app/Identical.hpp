#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace ui {

// Where `item` itself, not one equal to it, is held among `items`.
template <class Items, class T>
auto findIdentical(Items& items, const T& item) {
  return std::find_if(items.begin(), items.end(), [&](const auto& held) { return held.get() == &item; });
}

// Takes `item` itself out of `items` and hands back the reference that held
// it, so it stays alive for the caller; nothing when `items` did not hold it.
template <class T, class U>
std::shared_ptr<T> takeIdentical(std::vector<std::shared_ptr<T>>& items, const U& item) {
  const auto found = findIdentical(items, item);
  if (found == items.end()) return nullptr;
  auto taken = std::move(*found);
  items.erase(found);
  return taken;
}

}  // namespace ui
