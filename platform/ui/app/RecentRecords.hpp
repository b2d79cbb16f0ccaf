#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace ui {

// How many of its latest records a toolkit object keeps for inspection:
// plenty for a test, and bounded over a long chat in production.
inline constexpr std::size_t recentRecordLimit = 256;

// Appends `record`, dropping the oldest ones beyond the limit.
template <class T>
void keepRecent(std::vector<T>& records, T record) {
  if (records.size() >= recentRecordLimit) {
    const auto excess = static_cast<std::ptrdiff_t>(records.size() - recentRecordLimit + 1);
    records.erase(records.begin(), records.begin() + excess);
  }
  records.push_back(std::move(record));
}

}  // namespace ui
