#pragma once

#include <chrono>
#include <optional>
#include <vector>

namespace talvik::bench {

// Counts of this process, all threads: CPU time, context switches and, where
// the kernel lets us count them, system calls.
struct ProcessCounts {
  double cpu = 0;       // seconds
  double switches = 0;  // voluntary and involuntary
  std::optional<double> syscalls;

  static ProcessCounts now();
  ProcessCounts operator-(const ProcessCounts& earlier) const;
};

// Wall time and this process's counts (all threads) of one piece of work.
// Wall time counts the thread hand-overs, which a busy machine makes slow;
// CPU time shows the work itself.
struct Timing {
  double wall = 0;  // seconds
  double cpu = 0;   // seconds
  double switches = 0;
  std::optional<double> syscalls;

  template <typename Work>
  static Timing measure(Work work) {
    const auto before = ProcessCounts::now();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto spent = ProcessCounts::now() - before;
    return Timing{wall, spent.cpu, spent.switches, spent.syscalls};
  }

  static double processCpuSeconds();
  // The median of one field over several rounds.
  static double median(const std::vector<Timing>& timings, double Timing::*field);
};

// Starts counting system calls for this process and every thread or child it
// starts from now on. Call first thing in main, before any thread exists.
void startSyscallCounting();

// Counts the system calls of another running process from now on: each of its
// threads and what they start, where the kernel lets us count them.
class ProcessSyscalls {
public:
  explicit ProcessSyscalls(int pid);
  ~ProcessSyscalls();
  ProcessSyscalls(const ProcessSyscalls&) = delete;
  ProcessSyscalls& operator=(const ProcessSyscalls&) = delete;
  std::optional<double> count() const;

private:
  std::vector<int> counters_;
};

}  // namespace talvik::bench
