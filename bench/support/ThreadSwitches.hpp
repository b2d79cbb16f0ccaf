#pragma once

#include <map>
#include <string>

namespace talvik::bench {

// Context switches of this process's live threads, by thread id, with each
// thread's name ("main" for the process's first thread).
class ThreadSwitches {
public:
  struct Counts {
    std::string name;
    double voluntary = 0;
    double involuntary = 0;
  };

  static ThreadSwitches now();

  // Prints, per thread name, what each thread switched since `earlier`,
  // divided by `per` (messages, minutes), leaving out names below `floor`.
  // Threads that ended meanwhile are counted only in `processTotal`, the
  // process's own count over the same span, whose remainder gets a line.
  void printSince(const ThreadSwitches& earlier, double processTotal, double per, const char* unit, double floor) const;

private:
  std::map<int, Counts> threads_;
};

}  // namespace talvik::bench
