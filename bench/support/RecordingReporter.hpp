#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace talvik::bench {

// The console table as usual, keeping each benchmark's CPU time per iteration
// (in the benchmark's own unit) for the figures printed after the run.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        cpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
  }
  std::map<std::string, double> cpuTimes;
};

// Runs the registered benchmarks as the command line asks and hands back their
// CPU times; nothing when the command line has arguments it does not know.
inline std::optional<std::map<std::string, double>> runBenchmarks(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return std::nullopt;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.cpuTimes;
}

}  // namespace talvik::bench
