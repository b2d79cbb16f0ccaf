/*
 * Turns a line of numbers into zero-based indices, giving up on the whole line at the first word
 * that does not fit.
 */
#include "ChoiceNumbers.hpp"

#include <sstream>

namespace chatcli {

std::optional<std::vector<std::size_t>> choiceNumbers(const std::string& line, std::size_t count) {
  std::istringstream words(line);
  std::vector<std::size_t> chosen;
  std::string word;
  while (words >> word) {
    // Six digits at most keep stoul within range.
    if (word.find_first_not_of("0123456789") != std::string::npos || word.size() > 6) return std::nullopt;
    auto number = static_cast<std::size_t>(std::stoul(word));
    if (number < 1 || number > count) return std::nullopt;
    chosen.push_back(number - 1);
  }
  return chosen;
}

}  // namespace chatcli
