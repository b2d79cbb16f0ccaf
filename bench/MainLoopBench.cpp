// The main loop's own cost per task while its queue never empties: a stream of
// main-queue tasks, each posting the next, served by run() and by runUntil().
// The stream begins after the loop has waited once, so that the loop times the
// main queue's delayed work itself, as between the bursts of a live chat. The
// argument says whether such work is pending meanwhile, as it nearly always is
// in a chat (watchdogs, the periodic fetch). CPU time of the main thread.

#include "bench/support/Figure.hpp"
#include "bench/support/RecordingReporter.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/dispatch/WorkItem.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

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
  return 0;
}
