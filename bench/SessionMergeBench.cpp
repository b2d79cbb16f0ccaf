// Merging a "latest" answer into the session: N add operations into a session
// that holds N messages, for N = 1,000 and 10,000, on virtual time (the pause
// between operations costs nothing here). Reports both times, their ratio and
// the memory of the 10,000-message session. Then the cost of one new message
// as the list grows: the CPU time of an add through the queue to subscribers
// that look at the list as the screen and a host do, with 100, 10,000 and
// 50,000 held, and one add applied directly with 1,000 and 10,000 held.
//
//   build/bench/bench/session_merge_bench

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/client/TalvikRuntime.hpp"
#include "Talvik/core/Resolver.hpp"
#include "bench/support/Figure.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/keychain/MemoryItemStore.hpp"
#include "platform/log/LogSink.hpp"
#include "platform/reactive/AnyCancellable.hpp"

using namespace talvik;

namespace {

class InstantConfigService : public ConfigServiceProtocol {
public:
  Promise<ConfigFetchResult> fetchConfig(const std::string&) override {
    return Promise<ConfigFetchResult>::fulfilled(ConfigFetchResult{{}, "1"});
  }
};

enum class Shape { newer, interleaved };

std::shared_ptr<ChatMessage> serverMessage(const std::string& id, double second) {
  ChatMessage::Fields fields;
  fields.id = id;
  fields.text = "Message " + id;
  fields.created = "2024-03-05T14:07:09.000Z";
  fields.createdAsDate = Date{} + std::chrono::hours(24 * 365 * 54) +
                         std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(second));
  fields.sender = ChatMessageSender::bot;
  return ChatMessage::make(std::move(fields));
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Placement runs on the calling thread alone: its own CPU time is what it
// costs, whatever else the machine runs meanwhile.
double threadCpuSeconds() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

struct Result {
  double seconds = 0;         // submitted through the operation queue
  double applySeconds = 0;    // the same adds applied directly: placement alone
  std::size_t heldBytes = 0;  // heap held by the session with its first `count` messages
  std::size_t mergedBytes = 0;
};

MessageList heldMessages(int count) {
  MessageList held;
  for (int i = 0; i < count; ++i) held.push_back(serverMessage("held-" + std::to_string(i), i));
  return held;
}

MessageList latestAnswer(int count, Shape shape) {
  MessageList answer;
  for (int i = 0; i < count; ++i) {
    double second = shape == Shape::newer ? count + i : i + 0.5;
    answer.push_back(serverMessage("latest-" + std::to_string(i), second));
  }
  return answer;
}

Result merge(platform::dispatch::VirtualClock& clock, int count, Shape shape) {
  TalvikRuntime::shutdown();
  TalvikChatClient::setConfigServiceFactory([] { return std::make_shared<InstantConfigService>(); });
  Session::setMessageOrderTraceEnabled(false);
  auto before = heapInUse();
  TalvikChatClient::start("bench-bot");
  clock.runUntilIdle();
  auto session = Session::shared();

  session->apply(MessageOperation::replace(heldMessages(count)));
  auto heldBytes = heapInUse() - before;
  auto answer = latestAnswer(count, shape);

  auto start = std::chrono::steady_clock::now();
  for (auto& message : answer) Session::submit(MessageOperation::add(std::move(message)));
  for (int i = 0; i <= count + 1; ++i) clock.advance(0.01);
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  answer.clear();

  if (session->messages().size() != static_cast<std::size_t>(2 * count)) {
    std::fprintf(stderr, "merge incomplete: %zu messages\n", session->messages().size());
  }
  Result result{seconds, 0, heldBytes, heapInUse() - before};

  session->apply(MessageOperation::replace(heldMessages(count)));
  answer = latestAnswer(count, shape);
  auto applyStart = threadCpuSeconds();
  for (const auto& message : answer) session->apply(MessageOperation::add(message));
  result.applySeconds = threadCpuSeconds() - applyStart;
  session.reset();
  return result;
}

void startSession(platform::dispatch::VirtualClock& clock) {
  TalvikRuntime::shutdown();
  TalvikChatClient::setConfigServiceFactory([] { return std::make_shared<InstantConfigService>(); });
  Session::setMessageOrderTraceEnabled(false);
  TalvikChatClient::start("bench-bot");
  clock.runUntilIdle();
}

// CPU seconds per new message reaching subscribers like the chat screen's
// (debounced, duplicates dropped) and a host's (each list on the main queue,
// looking at what changed), with `held` messages in the session.
double cpuPerNewMessage(platform::dispatch::VirtualClock& clock, int held) {
  constexpr int added = 200;
  startSession(clock);
  auto session = Session::shared();
  session->apply(MessageOperation::replace(heldMessages(held)));
  auto main = platform::dispatch::Queue::main();
  std::size_t looked = 0;
  MessageList last;
  platform::reactive::CancellableSet subscriptions;
  subscriptions.insert(session->messagesPublisher()
                           .dropFirst()
                           .debounce(std::chrono::milliseconds(0), main)
                           .removeDuplicates()
                           .receiveOn(main)
                           .sink([&looked](const MessageList& list) { looked += list.empty() ? 0 : 1; }));
  subscriptions.insert(session->messagesPublisher().receiveOn(main).sink([&](const MessageList& list) {
    auto change = MessageList::difference(last, list);
    looked += list.size() - change.prefix - change.suffix;
    last = list;
  }));
  clock.runUntilIdle();
  const double start = cpuSeconds();
  for (int i = 0; i < added; ++i) {
    Session::submit(MessageOperation::add(serverMessage("new-" + std::to_string(i), held + i)));
    clock.advance(0.01);
  }
  clock.advance(0.05);
  const double seconds = (cpuSeconds() - start) / added;
  if (session->messages().size() != static_cast<std::size_t>(held + added) || looked == 0) {
    std::fprintf(stderr, "new messages incomplete: %zu messages\n", session->messages().size());
  }
  subscriptions.clear();
  return seconds;
}

// Seconds per add applied directly, placed among `held` messages (interleaved).
double applyPerAdd(platform::dispatch::VirtualClock& clock, int held) {
  constexpr int added = 1'000;
  startSession(clock);
  auto session = Session::shared();
  session->apply(MessageOperation::replace(heldMessages(held)));
  std::vector<std::shared_ptr<ChatMessage>> answer;
  for (int i = 0; i < added; ++i) {
    answer.push_back(serverMessage("between-" + std::to_string(i), (i * held / added) + 0.5));
  }
  const auto start = threadCpuSeconds();
  for (const auto& message : answer) session->apply(MessageOperation::add(message));
  return (threadCpuSeconds() - start) / added;
}

void reportGrowth(platform::dispatch::VirtualClock& clock) {
  cpuPerNewMessage(clock, 100);  // warm-up
  const double small = cpuPerNewMessage(clock, 100);
  const double medium = cpuPerNewMessage(clock, 10'000);
  const double large = cpuPerNewMessage(clock, 50'000);
  std::printf("CPU per new message: %.3f ms with 100 held, %.3f ms with 10,000, %.3f ms with 50,000 (growth %.2fx)\n",
              small * 1e3, medium * 1e3, large * 1e3, large / small);
  talvik::bench::Figure{"CPU per new message, 10,000 vs 100 held", medium * 1e3, small * 1e3, "ms", "<= 1.5"}.print();
  talvik::bench::Figure{"CPU per new message, 50,000 vs 100 held", large * 1e3, small * 1e3, "ms", "<= 1.5"}.print();

  applyPerAdd(clock, 1'000);  // warm-up
  const double fewer = applyPerAdd(clock, 1'000);
  const double more = applyPerAdd(clock, 10'000);
  std::printf("one add applied among held messages: %.1f us with 1,000, %.1f us with 10,000 (%.2fx)\n", fewer * 1e6,
              more * 1e6, more / fewer);
  talvik::bench::Figure{"session apply per add, 10,000 vs 1,000 held", more * 1e6, fewer * 1e6, "us", "<= 1.5"}
      .print();
}

double mebibytes(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

long peakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  platform::SecureItemStore::setShared(std::make_shared<platform::MemoryItemStore>());
  platform::Console::setSink([](std::string_view) {});
  platform::log::LogSink::setSink([](const platform::log::LogEntry&) {});
  platform::dispatch::VirtualClock clock;

  for (auto shape : {Shape::newer, Shape::interleaved}) {
    merge(clock, 1'000, shape);  // warm-up
    auto small = merge(clock, 1'000, shape);
    auto large = merge(clock, 10'000, shape);
    std::printf("%s answer, through the operation queue: 1,000 into 1,000: %.1f ms; 10,000 into 10,000: %.1f ms; "
                "ratio %.1f (target <= 15)\n",
                shape == Shape::newer ? "newer" : "interleaved", small.seconds * 1e3, large.seconds * 1e3,
                large.seconds / small.seconds);
    std::printf("  applied directly: %.2f ms and %.2f ms; ratio %.1f\n", small.applySeconds * 1e3,
                large.applySeconds * 1e3, large.applySeconds / small.applySeconds);
    std::printf("  heap held by the session: %.1f MiB with 10,000 messages, %.1f MiB after the merge (20,000)\n",
                mebibytes(large.heldBytes), mebibytes(large.mergedBytes));
    const std::string shapeName = shape == Shape::newer ? "newer" : "interleaved";
    talvik::bench::Figure{"session merge " + shapeName + ", queued: 10,000 vs 1,000", large.seconds * 1e3,
                          small.seconds * 1e3, "ms", "<= 15"}
        .print();
    talvik::bench::Figure{"session merge " + shapeName + ", applied: 10,000 vs 1,000", large.applySeconds * 1e3,
                          small.applySeconds * 1e3, "ms"}
        .print();
    talvik::bench::Figure{"session heap " + shapeName + ": 20,000 merged vs 10,000 held",
                          mebibytes(large.mergedBytes), mebibytes(large.heldBytes), "MiB"}
        .print();
  }

  reportGrowth(clock);

  std::printf("process peak RSS: %.1f MiB\n", static_cast<double>(peakRssKiB()) / 1024.0);
  platform::Console::resetSink();
  platform::log::LogSink::resetSink();
  TalvikRuntime::shutdown();
  return 0;
}
