// Merging a "latest" answer into the session: N add operations into a session
// that holds N messages, for N = 1,000 and 10,000, on virtual time (the pause
// between operations costs nothing here). Reports both times, their ratio and
// the memory of the 10,000-message session. Then the cost of one new message
// as the list grows: the CPU time of an add through the queue to subscribers
// that look at the list as the screen and a host do, with 100, 10,000 and
// 50,000 held, beside a pusher-js client keeping the same list
// (bench/session_list_pusher_js.js); the same for the server's copies of the
// user's texts with 10,000 and 50,000 held and echoes waiting; and one add
// applied directly with 1,000 and 10,000 held. First of all, a session filled to 50,000 this way: its
// intake rate in the last tenth against the first, and the resident memory
// per held message, again beside the pusher-js client.
//
//   build/bench/bench/session_merge_bench

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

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
// Subscribers like the chat screen's (debounced, duplicates dropped) and a
// host's (each list on the main queue, looking at what changed).
struct Watchers {
  std::size_t looked = 0;
  MessageList last;
  platform::reactive::CancellableSet subscriptions;

  explicit Watchers(const Session& session) {
    auto main = platform::dispatch::Queue::main();
    subscriptions.insert(session.messagesPublisher()
                             .dropFirst()
                             .debounce(std::chrono::milliseconds(0), main)
                             .removeDuplicates()
                             .receiveOn(main)
                             .sink([this](const MessageList& list) { looked += list.empty() ? 0 : 1; }));
    subscriptions.insert(session.messagesPublisher().receiveOn(main).sink([this](const MessageList& list) {
      auto change = MessageList::difference(last, list);
      looked += list.size() - change.prefix - change.suffix;
      last = list;
    }));
  }
};

// What comes new: the bot's message, or the server's copy of a text the
// user sent, which the session first holds against the echoes still waiting
// for their server id.
enum class Arrival { botMessage, usersCopy };

std::shared_ptr<ChatMessage> usersText(const std::string& id, const std::string& text, double second) {
  ChatMessage::Fields fields;
  fields.id = id;
  fields.text = text;
  fields.created = "2024-03-05T14:07:09.000Z";
  fields.createdAsDate = Date{} + std::chrono::hours(24 * 365 * 54) +
                         std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(second));
  fields.sender = ChatMessageSender::user;
  fields.isFromUser = true;
  return ChatMessage::make(std::move(fields));
}

// Echoes of texts whose sends are unanswered, as a user typing fast leaves
// them; no copy below meets one, so each copy is held against them all.
void listWaitingEchoes(Session& session, int second) {
  constexpr int waiting = 4;
  for (int i = 0; i < waiting; ++i) {
    session.apply(MessageOperation::addUserEcho(usersText("echo-" + std::to_string(i), "unanswered", second)));
  }
}

// Submits one new message, later than every held one, and lets the queue
// apply it and the watchers see it.
void addNewest(platform::dispatch::VirtualClock& clock, const std::string& id, int second,
               Arrival arrival = Arrival::botMessage) {
  auto message = arrival == Arrival::botMessage ? serverMessage(id, second) : usersText(id, "copy " + id, second);
  Session::submit(MessageOperation::add(std::move(message)));
  clock.advance(0.01);
}

void reportIncomplete(const Session& session, std::size_t expected, const Watchers& watchers) {
  if (session.messages().size() != expected || watchers.looked == 0) {
    std::fprintf(stderr, "new messages incomplete: %zu messages\n", session.messages().size());
  }
}

// CPU seconds per new message reaching the watchers with `held` messages in
// the session.
double cpuPerNewMessage(platform::dispatch::VirtualClock& clock, int held, Arrival arrival = Arrival::botMessage) {
  constexpr int added = 200;
  startSession(clock);
  auto session = Session::shared();
  session->apply(MessageOperation::replace(heldMessages(held)));
  if (arrival == Arrival::usersCopy) listWaitingEchoes(*session, held);
  const auto before = session->messages().size();
  Watchers watchers(*session);
  clock.runUntilIdle();
  const double start = cpuSeconds();
  for (int i = 0; i < added; ++i) addNewest(clock, "new-" + std::to_string(i), held + i, arrival);
  clock.advance(0.05);
  const double seconds = (cpuSeconds() - start) / added;
  reportIncomplete(*session, before + added, watchers);
  return seconds;
}

long residentBytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

struct Filling {
  double firstTenthRate = 0;  // messages per CPU second
  double lastTenthRate = 0;
  double residentPerMessage = 0;  // bytes
};

// The middle of some timings: a burst of other work on a loaded machine
// moves it less than the sum.
double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Fills an empty session to `count` messages one add at a time through the
// queue, watched as above: the intake rate of the first and the last tenth,
// and the resident memory the held messages took. A tenth's rate is taken
// from the median of its ten blocks: one sum over a tenth swung by a third
// between runs under load, which hid whether the rate falls at all.
Filling fillSession(platform::dispatch::VirtualClock& clock, int count) {
  startSession(clock);
  auto session = Session::shared();
  Watchers watchers(*session);
  clock.runUntilIdle();
  malloc_trim(0);
  const long residentBefore = residentBytes();
  const int block = count / 100;
  std::vector<double> blockSeconds;
  for (int first = 0; first < count; first += block) {
    const double start = cpuSeconds();
    for (int i = first; i < first + block; ++i) addNewest(clock, "filled-" + std::to_string(i), i);
    blockSeconds.push_back(cpuSeconds() - start);
  }
  clock.advance(0.05);
  reportIncomplete(*session, static_cast<std::size_t>(count), watchers);
  const double perMessage = static_cast<double>(residentBytes() - residentBefore) / count;
  const auto tenthRate = [&](std::size_t firstBlock) {
    const auto from = blockSeconds.begin() + static_cast<std::ptrdiff_t>(firstBlock);
    return block / medianOf(std::vector<double>(from, from + 10));
  };
  return {tenthRate(0), tenthRate(blockSeconds.size() - 10), perMessage};
}

// The pusher-js client's figures (bench/session_list_pusher_js.js).
struct PusherJSFigures {
  std::map<int, double> cpuPerNewMessage;  // seconds, by messages held
  double residentPerMessage = 0;           // bytes
};

std::optional<PusherJSFigures> measurePusherJS() {
  const std::string command =
      "node --expose-gc '" + std::string(TALVIK_SOURCE_DIR) + "/bench/session_list_pusher_js.js'";
  FILE* node = popen(command.c_str(), "r");
  if (!node) return std::nullopt;
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, node)) output += buffer;
  if (pclose(node) != 0) return std::nullopt;
  try {
    auto answer = nlohmann::json::parse(output);
    PusherJSFigures figures;
    for (const auto& [held, seconds] : answer.at("cpu").items()) figures.cpuPerNewMessage[std::stoi(held)] = seconds;
    figures.residentPerMessage = answer.at("rssPerMessage").get<double>();
    return figures;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pusher-js answer not understood: %s\n", error.what());
    return std::nullopt;
  }
}

std::optional<double> pusherJSCpu(const std::optional<PusherJSFigures>& peer, int held) {
  if (!peer || !peer->cpuPerNewMessage.contains(held)) return std::nullopt;
  return peer->cpuPerNewMessage.at(held) * 1e3;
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

void reportFilling(platform::dispatch::VirtualClock& clock, const std::optional<PusherJSFigures>& peer) {
  const auto filling = fillSession(clock, 50'000);
  std::printf(
      "filling to 50,000: %.0f msg per CPU second in the first tenth, %.0f in the last; %.0f bytes resident "
      "per held message\n",
      filling.firstTenthRate, filling.lastTenthRate, filling.residentPerMessage);
  talvik::bench::Figure{"intake while filling to 50,000, last vs first tenth", filling.lastTenthRate,
                        filling.firstTenthRate, "msg/s", ">= 0.9"}
      .print();
  talvik::bench::Figure{"resident memory per held message at 50,000 vs pusher-js", filling.residentPerMessage,
                        peer ? std::optional(peer->residentPerMessage) : std::nullopt, "B", "ours <= 1024"}
      .print();
}

void reportGrowth(platform::dispatch::VirtualClock& clock, const std::optional<PusherJSFigures>& peer) {
  cpuPerNewMessage(clock, 100);  // warm-up
  // The median of three: the first round at a size also pays for the pages
  // its larger heap takes, which is no cost of a message.
  const auto median = [&clock](int held, Arrival arrival = Arrival::botMessage) {
    std::vector<double> rounds;
    for (int round = 0; round < 3; ++round) rounds.push_back(cpuPerNewMessage(clock, held, arrival));
    return medianOf(rounds);
  };
  const double small = median(100);
  const double medium = median(10'000);
  const double large = median(50'000);
  std::printf("CPU per new message: %.3f ms with 100 held, %.3f ms with 10,000, %.3f ms with 50,000 (growth %.2fx)\n",
              small * 1e3, medium * 1e3, large * 1e3, large / small);
  talvik::bench::Figure{"CPU per new message, 10,000 vs 100 held", medium * 1e3, small * 1e3, "ms", "<= 1.5"}.print();
  talvik::bench::Figure{"CPU per new message, 50,000 vs 100 held", large * 1e3, small * 1e3, "ms", "<= 1.5"}.print();
  talvik::bench::Figure{"CPU per new message at 100 held vs pusher-js", small * 1e3, pusherJSCpu(peer, 100), "ms"}
      .print();
  talvik::bench::Figure{"CPU per new message at 10,000 held vs pusher-js", medium * 1e3, pusherJSCpu(peer, 10'000),
                        "ms"}
      .print();
  talvik::bench::Figure{"CPU per new message at 50,000 held vs pusher-js", large * 1e3, pusherJSCpu(peer, 50'000), "ms",
                        "<= 1.0"}
      .print();

  const double copyMedium = median(10'000, Arrival::usersCopy);
  const double copyLarge = median(50'000, Arrival::usersCopy);
  std::printf("CPU per copy of a user's text, four echoes waiting: %.3f ms with 10,000 held, %.3f ms with 50,000\n",
              copyMedium * 1e3, copyLarge * 1e3);
  talvik::bench::Figure{"CPU per user's copy at 10,000 held vs a bot message", copyMedium * 1e3, medium * 1e3, "ms"}
      .print();
  talvik::bench::Figure{"CPU per user's copy at 50,000 held vs a bot message", copyLarge * 1e3, large * 1e3, "ms"}
      .print();

  applyPerAdd(clock, 1'000);  // warm-up
  const double fewer = applyPerAdd(clock, 1'000);
  const double more = applyPerAdd(clock, 10'000);
  std::printf("one add applied among held messages: %.1f us with 1,000, %.1f us with 10,000 (%.2fx)\n", fewer * 1e6,
              more * 1e6, more / fewer);
  talvik::bench::Figure{"session apply per add, 10,000 vs 1,000 held", more * 1e6, fewer * 1e6, "us", "<= 1.5"}.print();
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
  const auto peer = measurePusherJS();
  if (!peer) std::fprintf(stderr, "the pusher-js client gave no figures\n");
  // First, while the heap holds nothing freed that the fill could reuse.
  reportFilling(clock, peer);

  for (auto shape : {Shape::newer, Shape::interleaved}) {
    merge(clock, 1'000, shape);  // warm-up
    auto small = merge(clock, 1'000, shape);
    auto large = merge(clock, 10'000, shape);
    std::printf(
        "%s answer, through the operation queue: 1,000 into 1,000: %.1f ms; 10,000 into 10,000: %.1f ms; "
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
    talvik::bench::Figure{"session heap " + shapeName + ": 20,000 merged vs 10,000 held", mebibytes(large.mergedBytes),
                          mebibytes(large.heldBytes), "MiB"}
        .print();
  }

  reportGrowth(clock, peer);

  std::printf("process peak RSS: %.1f MiB\n", static_cast<double>(peakRssKiB()) / 1024.0);
  platform::Console::resetSink();
  platform::log::LogSink::resetSink();
  TalvikRuntime::shutdown();
  return 0;
}
