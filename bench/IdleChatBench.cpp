// An idle connected chat: the client is started through the public facade
// against the dev backend, connects, subscribes and receives the greeting;
// then nothing happens but its own timers (the message fetch every 10 s and
// the connection monitor every 20 s). After a settling time, in which the
// start's extra workers retire, the process's voluntary context switches (its
// threads' wake-ups) and system calls are counted over a window whose length is
// a multiple of both timers' periods, and scaled to a minute. In the same run a
// pusher-js client that makes the same REST calls and subscription
// (bench/idle_chat_pusher_js.js) is counted the same way. Before the window,
// both starts are timed: from the start to the greeting being in the list.
//
//   idle_chat_bench [window seconds (40)] [settle seconds (12)]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "Talvik/client/HeadlessChatPresentation.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/client/TalvikRuntime.hpp"
#include "bench/support/Figure.hpp"
#include "bench/support/ThreadSwitches.hpp"
#include "bench/support/Timing.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/Timer.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/keychain/MemoryItemStore.hpp"
#include "platform/log/LogSink.hpp"
#include "tests/support/DevBackend.hpp"
#include "tests/support/Subprocess.hpp"

namespace {

struct Counts {
  double wakeups = 0;
  std::optional<double> syscalls;
  double greetingMs = 0;  // from the start to the greeting being held
};

double voluntarySwitches() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_nvcsw);
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Starts the chat as a host does; returns when the greeting is in the list.
double startToGreetingMs() {
  const auto started = std::chrono::steady_clock::now();
  talvik::TalvikChatClient::start("bench-bot");
  talvik::TalvikChatClient::displayChat();
  std::optional<double> greetingMs;
  // Taken as the list is published, without the polling of runUntil.
  auto subscription = talvik::Session::shared()->messagesPublisher().sink([&](const talvik::MessageList& list) {
    if (list.empty() || greetingMs) return;
    greetingMs = millisecondsSince(started);
    platform::dispatch::MainLoop::shared().stop();
  });
  if (!greetingMs) {
    auto limit = platform::dispatch::Timer::once(30.0, [] { platform::dispatch::MainLoop::shared().stop(); });
    platform::dispatch::MainLoop::shared().run();
  }
  if (!greetingMs) throw std::runtime_error("no greeting reached the list");
  return *greetingMs;
}

Counts measureOurs(double window, double settle) {
  talvik::TalvikChatClient::setChatPresentation(std::make_shared<talvik::HeadlessChatPresentation>());
  const double greetingMs = startToGreetingMs();
  const bool connected = platform::dispatch::MainLoop::shared().runUntil(
      [] { return talvik::TalvikChatClient::connectionState() == talvik::ChatConnectionState::connected; }, 30.0);
  if (!connected) throw std::runtime_error("the client did not connect");

  // Settling and the window are one run of the main loop, as a host runs it
  // and without looking at anything meanwhile: leaving the loop between them
  // would hand its timers and sockets to other threads for a moment.
  struct Start {
    talvik::bench::ThreadSwitches threads;
    talvik::bench::ProcessCounts counts;
    double switches;
  };
  std::optional<Start> start;
  auto& loop = platform::dispatch::MainLoop::shared();
  auto opens = platform::dispatch::Timer::once(settle, [&start] {
    start = Start{talvik::bench::ThreadSwitches::now(), talvik::bench::ProcessCounts::now(), voluntarySwitches()};
  });
  auto closes = platform::dispatch::Timer::once(settle + window, [&loop] { loop.stop(); });
  loop.run();
  if (!start) throw std::runtime_error("the window did not open");
  const double wakeups = voluntarySwitches() - start->switches;
  const auto spent = talvik::bench::ProcessCounts::now() - start->counts;
  std::printf("ours, per thread over the window:\n");
  talvik::bench::ThreadSwitches::now().printSince(start->threads, spent.switches, window / 60.0, "minute", 0.5);
  if (talvik::TalvikChatClient::connectionState() != talvik::ChatConnectionState::connected) {
    throw std::runtime_error("the client lost its connection while idle");
  }
  return {wakeups, spent.syscalls, greetingMs};
}

Counts measurePusherJS(const talvik::test::DevBackend& backend, double window, double settle) {
  const auto script = std::filesystem::path(TALVIK_SOURCE_DIR) / "bench" / "idle_chat_pusher_js.js";
  talvik::test::Subprocess node(
      {"node", script.string(), std::to_string(backend.port()), std::to_string(window), std::to_string(settle)});
  const double limit = settle + window + 60.0;
  const auto started = node.readLine(limit);
  if (!started) throw std::runtime_error("pusher-js did not start its window");
  talvik::bench::ProcessSyscalls syscalls(node.pid());
  const auto line = node.readLine(limit);
  if (!line) throw std::runtime_error("pusher-js gave no result");
  const auto counted = syscalls.count();
  return {nlohmann::json::parse(*line).at("wakeups").get<double>(), counted,
          nlohmann::json::parse(*started).at("greetingMs").get<double>()};
}

}  // namespace

int main(int argc, char** argv) {
  const double window = argc > 1 ? std::atof(argv[1]) : 40.0;
  const double settle = argc > 2 ? std::atof(argv[2]) : 12.0;
  const double perMinute = 60.0 / window;
  platform::dispatch::MainLoop::shared().bindToCurrentThread();
  platform::Console::setSink([](std::string_view) {});
  platform::log::LogSink::setSink([](const platform::log::LogEntry&) {});
  platform::SecureItemStore::setShared(std::make_shared<platform::MemoryItemStore>());

  talvik::test::DevBackend backend;
  talvik::test::BackendConfig config(backend.port());
  talvik::bench::startSyscallCounting();
  const Counts ours = measureOurs(window, settle);
  const Counts theirs = measurePusherJS(backend, window, settle);

  const auto scaled = [perMinute](std::optional<double> value) -> std::optional<double> {
    if (!value) return std::nullopt;
    return *value * perMinute;
  };
  std::printf("start to greeting in the list: ours %.1f ms, pusher-js %.1f ms\n", ours.greetingMs, theirs.greetingMs);
  talvik::bench::Figure{"start to greeting in the list vs the pusher-js client", ours.greetingMs, theirs.greetingMs,
                        "ms", "<= 0.6"}
      .print();
  std::printf("idle connected chat, %.0f s window after %.0f s settling, per minute:\n", window, settle);
  std::printf("  ours       wake-ups %7.1f  system calls %s\n", ours.wakeups * perMinute,
              ours.syscalls ? std::to_string(*scaled(ours.syscalls)).c_str() : "-");
  std::printf("  pusher-js  wake-ups %7.1f  system calls %s\n", theirs.wakeups * perMinute,
              theirs.syscalls ? std::to_string(*scaled(theirs.syscalls)).c_str() : "-");
  const std::string windowText = " (" + std::to_string(static_cast<int>(window)) + " s window, scaled)";
  talvik::bench::Figure{"idle connected chat, wake-ups per minute" + windowText, ours.wakeups * perMinute,
                        theirs.wakeups * perMinute, "/min", "ours <= 30"}
      .print();
  if (ours.syscalls) {
    talvik::bench::Figure{"idle connected chat, system calls per minute" + windowText, *scaled(ours.syscalls),
                          scaled(theirs.syscalls), "/min"}
        .print();
  }

  talvik::TalvikRuntime::shutdown();
  platform::dispatch::MainLoop::shared().runUntilIdle();
  platform::Console::resetSink();
  platform::log::LogSink::resetSink();
  return 0;
}
