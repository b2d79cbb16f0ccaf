/*
 * Takes snapshots of the per-thread context switch counters in /proc and prints what changed
 * between two of them. now() fills a snapshot keyed by thread id; printSince(), called on the
 * later one, matches threads by id, subtracts, and adds up the differences by thread name. The
 * kernel's counters only grow over a thread's life, so the earlier snapshot has to be taken first.
 */
#include "bench/support/ThreadSwitches.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace talvik::bench {

namespace {

ThreadSwitches::Counts readThread(const std::filesystem::path& task, bool isMain) {
  ThreadSwitches::Counts counts;
  std::ifstream comm(task / "comm");
  std::getline(comm, counts.name);
  // Unnamed threads share the process's name; the main thread is told apart.
  if (isMain) counts.name = "main";
  std::ifstream status(task / "status");
  // Lines have the form "key:<tab>value"; std::stod skips the tab. A counter whose line is not
  // found stays 0.
  for (std::string line; std::getline(status, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const auto key = line.substr(0, colon);
    if (key == "voluntary_ctxt_switches") counts.voluntary = std::stod(line.substr(colon + 1));
    if (key == "nonvoluntary_ctxt_switches") counts.involuntary = std::stod(line.substr(colon + 1));
  }
  return counts;
}

}  // namespace

ThreadSwitches ThreadSwitches::now() {
  ThreadSwitches snapshot;
  const int self = ::getpid();
  std::error_code error;
  // With the error code, a directory that cannot be opened gives an empty snapshot instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
    const int id = std::stoi(entry.path().filename().string());
    snapshot.threads_[id] = readThread(entry.path(), id == self);
  }
  return snapshot;
}

void ThreadSwitches::printSince(const ThreadSwitches& earlier, double processTotal, double per, const char* unit,
                                double floor) const {
  std::map<std::string, std::pair<double, double>> byName;
  double counted = 0;
  for (const auto& [id, counts] : threads_) {
    const auto before = earlier.threads_.find(id);
    // A thread started after the earlier snapshot has no entry there, so its whole count belongs
    // to the span.
    const Counts start = before != earlier.threads_.end() ? before->second : Counts{};
    auto& sum = byName[counts.name];
    sum.first += counts.voluntary - start.voluntary;
    sum.second += counts.involuntary - start.involuntary;
    counted += counts.voluntary - start.voluntary + counts.involuntary - start.involuntary;
  }
  for (const auto& [name, sum] : byName) {
    if ((sum.first + sum.second) / per < floor) continue;
    std::printf("  thread %-24s switches per %s: %6.2f voluntary, %6.2f involuntary\n", name.c_str(), unit,
                sum.first / per, sum.second / per);
  }
  // With a process total of 100, 80 counted above and `per` 10, the remainder prints as 2.00.
  if ((processTotal - counted) / per >= floor) {
    std::printf("  threads that ended          switches per %s: %6.2f\n", unit, (processTotal - counted) / per);
  }
}

}  // namespace talvik::bench
