#pragma once

#include <optional>
#include <string>

namespace talvik::bench {

// One measured figure of a benchmark beside the peer it is compared with.
// print() writes it as one line that scripts/bench gathers into its table:
//   FIGURE|<name>|<ours>|<peer or ->|<unit>|<target or ->
// The target applies to the ratio ours / peer, e.g. "<= 1.2" or ">= 0.7".
struct Figure {
  std::string name;
  double ours = 0;
  std::optional<double> peer;
  std::string unit;
  std::string target = "-";

  void print() const;
};

}  // namespace talvik::bench
