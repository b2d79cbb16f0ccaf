#include "bench/support/Figure.hpp"

#include <cstdio>

namespace talvik::bench {

void Figure::print() const {
  char peerText[32] = "-";
  if (peer) std::snprintf(peerText, sizeof peerText, "%.6g", *peer);
  std::printf("FIGURE|%s|%.6g|%s|%s|%s\n", name.c_str(), ours, peerText, unit.c_str(), target.c_str());
  std::fflush(stdout);
}

}  // namespace talvik::bench
