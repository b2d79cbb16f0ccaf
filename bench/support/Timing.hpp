#pragma once

#include <chrono>
#include <vector>

namespace talvik::bench {

// Wall time and this process's CPU time (all threads) of one piece of work.
// Wall time counts the thread hand-overs, which a busy machine makes slow;
// CPU time shows the work itself.
struct Timing {
  double wall = 0;  // seconds
  double cpu = 0;   // seconds

  template <typename Work>
  static Timing measure(Work work) {
    const double cpuStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    return Timing{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  processCpuSeconds() - cpuStart};
  }

  static double processCpuSeconds();
  // The median of one field over several rounds.
  static double median(const std::vector<Timing>& timings, double Timing::*field);
};

}  // namespace talvik::bench
