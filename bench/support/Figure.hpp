#pragma once

#include <optional>
#include <string>

namespace talvik::bench {

// Context switches and system calls per message of one side of a figure.
struct PerMessage {
  std::optional<double> switches;
  std::optional<double> syscalls;
};

// One measured figure of a benchmark beside the peer it is compared with.
// print() writes it as one line that scripts/bench gathers into its table:
//   FIGURE|<name>|<ours>|<peer or ->|<unit>|<target or ->|<ours switches>|<peer switches>|<ours syscalls>|<peer
//   syscalls>
// The target applies to the ratio ours / peer, e.g. "<= 1.2" or ">= 0.7", or,
// written "ours <= 30", to our figure itself;
// the counts are per message, "-" where not measured.
struct Figure {
  std::string name;
  double ours = 0;
  std::optional<double> peer;
  std::string unit;
  std::string target = "-";
  PerMessage oursCounts = {};
  PerMessage peerCounts = {};

  void print() const;
};

}  // namespace talvik::bench
