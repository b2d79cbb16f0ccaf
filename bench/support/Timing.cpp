/*
 * Reads this process's resource usage and, through perf events on the system call tracepoint,
 * counts system calls for this process or another one. This process has a single counter, opened
 * by startSyscallCounting() and read by each ProcessCounts::now(); ProcessSyscalls owns one
 * descriptor per thread of the other process. Where a counter cannot be opened or read, the count
 * is empty, not zero, and differences carry that on.
 */
#include "bench/support/Timing.hpp"

#include <linux/perf_event.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace talvik::bench {

namespace {

// Negative until a counter is open; readCounter() then yields nothing.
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

// A counter of the system calls of one thread (0: the caller) and what it starts.
int openSyscallCounter(std::uint64_t tracepoint, int thread) {
  perf_event_attr attributes{};
  attributes.size = sizeof attributes;
  attributes.type = PERF_TYPE_TRACEPOINT;
  attributes.config = tracepoint;
  // Inheritance reaches only threads and children created after the counter is opened, which is
  // why ProcessSyscalls opens one for each existing thread.
  attributes.inherit = 1;
  attributes.exclude_hv = 1;
  // The two -1 arguments mean any CPU and no event group.
  return static_cast<int>(::syscall(SYS_perf_event_open, &attributes, thread, -1, -1, 0));
}

std::optional<std::uint64_t> readCounter(int counter) {
  std::uint64_t value = 0;
  if (counter < 0 || ::read(counter, &value, sizeof value) != sizeof value) return std::nullopt;
  return value;
}

}  // namespace

void startSyscallCounting() {
  if (syscallCounter >= 0) return;
  if (const auto id = syscallTracepoint()) syscallCounter = openSyscallCounter(*id, 0);
}

ProcessSyscalls::ProcessSyscalls(int pid) {
  const auto id = syscallTracepoint();
  if (!id) return;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    const int counter = openSyscallCounter(*id, std::stoi(task.path().filename().string()));
    if (counter >= 0) counters_.push_back(counter);
  }
}

ProcessSyscalls::~ProcessSyscalls() {
  for (int counter : counters_) ::close(counter);
}

std::optional<double> ProcessSyscalls::count() const {
  if (counters_.empty()) return std::nullopt;
  double total = 0;
  for (int counter : counters_) {
    const auto value = readCounter(counter);
    // One unreadable counter voids the sum, since a partial total would pass for a complete one.
    if (!value) return std::nullopt;
    total += static_cast<double>(*value);
  }
  return total;
}

ProcessCounts ProcessCounts::now() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  ProcessCounts counts;
  counts.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  counts.switches = static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw);
  if (const auto value = readCounter(syscallCounter)) counts.syscalls = static_cast<double>(*value);
  return counts;
}

ProcessCounts ProcessCounts::operator-(const ProcessCounts& earlier) const {
  ProcessCounts difference{cpu - earlier.cpu, switches - earlier.switches, std::nullopt};
  // Needs a count on both sides; a missing earlier one must not be taken as zero.
  if (syscalls && earlier.syscalls) difference.syscalls = *syscalls - *earlier.syscalls;
  return difference;
}

double Timing::processCpuSeconds() { return ProcessCounts::now().cpu; }

double Timing::median(const std::vector<Timing>& timings, double Timing::*field) {
  std::vector<double> values;
  for (const auto& timing : timings) values.push_back(timing.*field);
  std::sort(values.begin(), values.end());
  // For an even number of rounds this is the upper of the two middle values: with 4 timings, index
  // 2, the third smallest. An empty list makes at() throw std::out_of_range.
  return values.at(values.size() / 2);
}

}  // namespace talvik::bench
