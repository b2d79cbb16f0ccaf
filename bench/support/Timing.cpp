#include "bench/support/Timing.hpp"

#include <sys/resource.h>

#include <algorithm>

namespace talvik::bench {

double Timing::processCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& value) { return static_cast<double>(value.tv_sec) + value.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Timing::median(const std::vector<Timing>& timings, double Timing::*field) {
  std::vector<double> values;
  for (const auto& timing : timings) values.push_back(timing.*field);
  std::sort(values.begin(), values.end());
  return values.at(values.size() / 2);
}

}  // namespace talvik::bench
