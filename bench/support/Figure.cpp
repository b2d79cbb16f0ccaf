/*
 * Prints a figure as a single pipe-separated line, with every number cut to six significant
 * digits, and flushes at once so that the line does not linger in stdout's buffer.
 */
#include "bench/support/Figure.hpp"

#include <cstdio>

namespace talvik::bench {

namespace {

std::string text(const std::optional<double>& value) {
  if (!value) return "-";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", *value);
  return buffer;
}

}  // namespace

void Figure::print() const {
  std::printf("FIGURE|%s|%.6g|%s|%s|%s|%s|%s|%s|%s\n", name.c_str(), ours, text(peer).c_str(), unit.c_str(),
              target.c_str(), text(oursCounts.switches).c_str(), text(peerCounts.switches).c_str(),
              text(oursCounts.syscalls).c_str(), text(peerCounts.syscalls).c_str());
  std::fflush(stdout);
}

}  // namespace talvik::bench
