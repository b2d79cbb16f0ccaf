#include "bench/support/Timing.hpp"

#include <linux/perf_event.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

namespace talvik::bench {

namespace {

int syscallCounter = -1;

double seconds(const timeval& value) { return static_cast<double>(value.tv_sec) + value.tv_usec / 1e6; }

// The kernel's tracepoint of system call entry, when tracing is mounted.
std::optional<std::uint64_t> syscallTracepoint() {
  for (const char* path : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                           "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"}) {
    std::ifstream file(path);
    std::uint64_t id = 0;
    if (file >> id) return id;
  }
  return std::nullopt;
}

}  // namespace

void startSyscallCounting() {
  if (syscallCounter >= 0) return;
  const auto id = syscallTracepoint();
  if (!id) return;
  perf_event_attr attributes{};
  attributes.size = sizeof attributes;
  attributes.type = PERF_TYPE_TRACEPOINT;
  attributes.config = *id;
  attributes.inherit = 1;
  attributes.exclude_hv = 1;
  syscallCounter = static_cast<int>(::syscall(SYS_perf_event_open, &attributes, 0, -1, -1, 0));
}

ProcessCounts ProcessCounts::now() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  ProcessCounts counts;
  counts.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  counts.switches = static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw);
  std::uint64_t value = 0;
  if (syscallCounter >= 0 && ::read(syscallCounter, &value, sizeof value) == sizeof value) {
    counts.syscalls = static_cast<double>(value);
  }
  return counts;
}

ProcessCounts ProcessCounts::operator-(const ProcessCounts& earlier) const {
  ProcessCounts difference{cpu - earlier.cpu, switches - earlier.switches, std::nullopt};
  if (syscalls && earlier.syscalls) difference.syscalls = *syscalls - *earlier.syscalls;
  return difference;
}

double Timing::processCpuSeconds() { return ProcessCounts::now().cpu; }

double Timing::median(const std::vector<Timing>& timings, double Timing::*field) {
  std::vector<double> values;
  for (const auto& timing : timings) values.push_back(timing.*field);
  std::sort(values.begin(), values.end());
  return values.at(values.size() / 2);
}

}  // namespace talvik::bench
