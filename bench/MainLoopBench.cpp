// The main loop's own cost per task while its queue never empties: a stream of
// main-queue tasks, each posting the next, served by run() and by runUntil().
// The stream begins after the loop has waited once, so that the loop times the
// main queue's delayed work itself, as between the bursts of a live chat. The
// argument says whether such work is pending meanwhile, as it nearly always is
// in a chat (watchdogs, the periodic fetch). CPU time of the main thread.
//
// Then how punctual delayed main-queue work is while the queue never empties,
// in wall time: a chain of 200 delays of 1 ms, each scheduled by the one
// before, and a 20 ms delay on a loop that is busy from its first task (10
// runs), both under run() and runUntil().

#include "bench/support/Figure.hpp"
#include "bench/support/RecordingReporter.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/dispatch/WorkItem.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::dispatch::MainLoop;
using platform::dispatch::Queue;
using platform::dispatch::WorkItem;

constexpr int tasksPerIteration = 10'000;

// Posts `left` main-queue tasks one after another, beginning a millisecond
// from now; the last one calls `last`.
class TaskStream {
public:
  TaskStream(int left, void (*last)()) : left_(left), last_(last) {
    Queue::main()->asyncAfter(std::chrono::milliseconds(1), [this] { postNext(); });
  }
  bool finished() const { return left_ == 0; }

private:
  void postNext() {
    Queue::main()->async([this] {
      if (--left_ > 0) {
        postNext();
      } else if (last_) {
        last_();
      }
    });
  }

  int left_;
  void (*last_)();
};

// Delayed work far in the future for the loop to keep an eye on, if asked.
class PendingWork {
public:
  explicit PendingWork(bool wanted) {
    if (!wanted) return;
    item_ = WorkItem::make([] {});
    Queue::main()->asyncAfter(std::chrono::hours(1), item_);
  }
  ~PendingWork() {
    if (item_) item_->cancel();
  }

private:
  std::shared_ptr<WorkItem> item_;
};

void BusyRun(benchmark::State& state) {
  auto& loop = MainLoop::shared();
  const PendingWork pending(state.range(0) != 0);
  for (auto _ : state) {
    TaskStream stream(tasksPerIteration, [] { MainLoop::shared().stop(); });
    loop.run();
  }
  state.SetItemsProcessed(state.iterations() * tasksPerIteration);
}

void BusyRunUntil(benchmark::State& state) {
  auto& loop = MainLoop::shared();
  const PendingWork pending(state.range(0) != 0);
  for (auto _ : state) {
    TaskStream stream(tasksPerIteration, nullptr);
    if (!loop.runUntil([&] { return stream.finished(); }, 60)) state.SkipWithError("the stream did not finish");
  }
  state.SetItemsProcessed(state.iterations() * tasksPerIteration);
}

using SteadyClock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

enum class Host { run, runUntil };

const char* hostName(Host host) { return host == Host::run ? "run()" : "runUntil()"; }

// Keeps the main queue busy until stopped: each task posts the next.
class EndlessStream {
public:
  void start() { postNext(); }
  void stop() { running_ = false; }

private:
  void postNext() {
    Queue::main()->async([this] {
      if (running_) postNext();
    });
  }

  bool running_ = true;  // read and written on the main thread only
};

// Serves the main loop as `host` does until `finish` is called on it.
class Hosting {
public:
  explicit Hosting(Host host) : host_(host) {}

  void serve() {
    auto& loop = MainLoop::shared();
    if (host_ == Host::run)
      loop.run();
    else if (!loop.runUntil([this] { return finished_; }, 60))
      std::fprintf(stderr, "main loop bench: runUntil() timed out\n");
    loop.drain();  // what the stream left behind
  }
  void finish() {
    finished_ = true;
    if (host_ == Host::run) MainLoop::shared().stop();
  }

private:
  Host host_;
  bool finished_ = false;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct ChainFigures {
  double perLink;         // ms
  double medianLateness;  // ms
};

// A chain of 1 ms delays on a busy loop that has waited once before, so that
// it times the main queue's delayed work itself.
ChainFigures busyChain(Host host) {
  constexpr int links = 200;
  EndlessStream stream;
  Hosting hosting(host);
  std::vector<double> lateness;
  SteadyClock::time_point startedAt;
  SteadyClock::time_point dueAt;
  std::function<void()> scheduleLink = [&] {
    dueAt = SteadyClock::now() + std::chrono::milliseconds(1);
    Queue::main()->asyncAfter(std::chrono::milliseconds(1), [&] {
      lateness.push_back(Milliseconds(SteadyClock::now() - dueAt).count());
      if (lateness.size() < links) {
        scheduleLink();
        return;
      }
      stream.stop();
      hosting.finish();
    });
  };
  Queue::main()->asyncAfter(std::chrono::milliseconds(1), [&] {
    stream.start();
    startedAt = SteadyClock::now();
    scheduleLink();
  });
  hosting.serve();
  return {Milliseconds(SteadyClock::now() - startedAt).count() / links, median(lateness)};
}

// A 20 ms delay on a loop whose queue is busy from its first task: when it fired, in ms.
double busyFromTheStart(Host host) {
  EndlessStream stream;
  Hosting hosting(host);
  SteadyClock::time_point firedAt;
  stream.start();
  const auto scheduledAt = SteadyClock::now();
  Queue::main()->asyncAfter(std::chrono::milliseconds(20), [&] {
    firedAt = SteadyClock::now();
    stream.stop();
    hosting.finish();
  });
  hosting.serve();
  return Milliseconds(firedAt - scheduledAt).count();
}

void printPunctuality() {
  for (const Host host : {Host::run, Host::runUntil}) {
    const std::string name = hostName(host);
    const auto chain = busyChain(host);
    std::printf("busy %s, chain of 1 ms delays: %.3f ms a link, median lateness %.3f ms\n", name.c_str(), chain.perLink,
                chain.medianLateness);
    talvik::bench::Figure{
        "main loop, busy " + name + ", chain of 1 ms delays, per link", chain.perLink, {}, "ms", "ours <= 2"}
        .print();
    talvik::bench::Figure{
        "main loop, busy " + name + ", delayed work late by (median)", chain.medianLateness, {}, "ms", "ours <= 1"}
        .print();

    std::vector<double> fired;
    for (int run = 0; run < 10; ++run) fired.push_back(busyFromTheStart(host));
    const double slowest = *std::max_element(fired.begin(), fired.end());
    std::printf("busy from the start, %s, 20 ms delay fired after: median %.3f ms, max %.3f ms\n", name.c_str(),
                median(fired), slowest);
    talvik::bench::Figure{
        "main loop, busy from the start " + name + ", 20 ms delay (median)", median(fired), {}, "ms", "ours <= 21"}
        .print();
    talvik::bench::Figure{"main loop, busy from the start " + name + ", 20 ms delay (max)", slowest, {}, "ms"}.print();
  }
}

}  // namespace

BENCHMARK(BusyRun)->ArgName("pending")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BusyRunUntil)->ArgName("pending")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  MainLoop::shared().bindToCurrentThread();
  // A worker thread from the start, as the library always has: a process with
  // one thread skips the atomic reference counting every task pays for.
  Queue::global()->async([] {});
  const auto recorded = talvik::bench::runBenchmarks(argc, argv);
  if (!recorded) return 1;
  for (const auto& [name, milliseconds] : *recorded) {
    talvik::bench::Figure{
        "main loop, busy " + name + ", per task", milliseconds * 1e6 / tasksPerIteration, {}, "ns CPU"}
        .print();
  }
  printPunctuality();
  return 0;
}
