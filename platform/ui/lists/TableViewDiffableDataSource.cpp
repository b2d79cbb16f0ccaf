/*
 * Finds one longest strictly increasing subsequence in O(n log n): a forward pass links each
 * element to its predecessor, then a walk back along the links marks the members.
 */
#include "platform/ui/lists/TableViewDiffableDataSource.hpp"

namespace ui {

std::vector<bool> longestIncreasingRun(const std::vector<long>& sequence) {
  // Patience sorting: tails[k] is the index ending the best run of length k + 1.
  std::vector<std::size_t> tails;
  std::vector<long> previous(sequence.size(), -1);
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    // For 2, 0, 1 the tails go {0}, {1}, {1, 2}, so the walk back marks 0 and 1 and leaves 2 out.
    auto position = std::lower_bound(tails.begin(), tails.end(), sequence[i],
                                     [&](std::size_t index, long value) { return sequence[index] < value; });
    if (position != tails.begin()) previous[i] = static_cast<long>(*(position - 1));
    if (position == tails.end())
      tails.push_back(i);
    else
      *position = i;
  }
  std::vector<bool> member(sequence.size(), false);
  long index = tails.empty() ? -1 : static_cast<long>(tails.back());
  while (index >= 0) {
    member[static_cast<std::size_t>(index)] = true;
    index = previous[static_cast<std::size_t>(index)];
  }
  return member;
}

}  // namespace ui
