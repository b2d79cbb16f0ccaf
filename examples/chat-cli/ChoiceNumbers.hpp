#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace chatcli {

// The choices a line names by their numbers, counted from 1 among `count`:
// "2 3" gives {1, 2}. Each word must be one of those numbers in digits alone,
// so "2,3", "3-4" or "1x" give nothing rather than a part of what was meant.
std::optional<std::vector<std::size_t>> choiceNumbers(const std::string& line, std::size_t count);

}  // namespace chatcli
