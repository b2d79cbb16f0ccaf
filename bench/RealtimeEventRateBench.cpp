// Channel event rate: the dev backend publishes N "message" events on a chat's
// private channel as fast as the receiving socket takes them. Measured for our
// PusherSocket (this process) and, in the same run, for the official pusher-js
// client on Node (bench/realtime_event_rate_pusher_js.js) receiving the same
// flood: the receiving process's CPU time (user + system, all threads) and the
// wall time from the flood request until the last event reached the channel
// handler. Only one client is subscribed while the other is measured.
//
// Our client runs with a production-like configuration: "whereami" is not
// "local", so the per-frame default-level log lines reach the log stream but
// not the system log, as in a shipped host.
//
//   realtime_event_rate_bench [events (100000)]

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/ChatSessionSource.hpp"
#include "Talvik/api/PusherSocket.hpp"
#include "Talvik/core/Config.hpp"
#include "Talvik/core/ResourceBundle.hpp"
#include "bench/support/Figure.hpp"
#include "bench/support/Timing.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/net/session/URLSession.hpp"
#include "platform/plist/PropertyList.hpp"
#include "tests/support/DevBackend.hpp"
#include "tests/support/Subprocess.hpp"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Both measurements build this by position (wall, user, system, events, sending), so reordering
// the fields would silently swap figures. `counts` is filled in afterwards, already divided by
// `events`.
struct Timing {
  double wall = 0;  // seconds
  double user = 0;  // CPU seconds of the receiving process, all threads
  double system = 0;
  long events = 0;
  double sending = 0;  // seconds the backend took to write the flood: the rate's bound when close to `wall`
  talvik::bench::PerMessage counts = {};
  double cpu() const { return user + system; }
};

struct CpuTimes {
  double user = 0;
  double system = 0;
};

// Totals since the process started, so a caller takes two readings and subtracts them. Each
// `timeval` is joined into fractional seconds: 2 s and 500000 us give 2.5.
CpuTimes processCpuTimes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& value) { return static_cast<double>(value.tv_sec) + value.tv_usec / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// Supplies the library with a chat token and leaves the other optional values empty. `token` stays
// unset until `main` stores the one that `ChatAPI::connect()` returned, so the connect call itself
// runs without a token.
class BenchSession final : public talvik::ChatSessionSource {
public:
  std::optional<std::string> token;
  std::optional<std::string> chatToken() const override { return token; }
  std::optional<std::string> chatId() const override { return std::nullopt; }
  std::optional<std::string> botId() const override { return std::nullopt; }
  std::string botKey() const override { return "bench-bot"; }
  std::optional<std::map<std::string, std::string>> newContext() const override { return std::nullopt; }
  void clearNewContext() override {}
  std::optional<std::string> languageCode() const override { return std::nullopt; }
};

// The library's resources pointed at the backend, as a shipped host would configure them.
std::filesystem::path writeConfig(int port) {
  // The process id in the name keeps runs going on at the same time from overwriting each other's
  // configuration.
  const auto directory = std::filesystem::temp_directory_path() / ("talvik-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  using Dictionary = platform::plist::Value::Dictionary;
  // The inner key has to match the `ENVIRONMENT` value below. The same dictionary serves all three
  // base URLs, so REST, settings and realtime traffic all go to the one backend port.
  auto local = Dictionary{{"development", Dictionary{{"host", "http://127.0.0.1"}, {"port", port}}}};
  Dictionary config{
      {"ENVIRONMENT", "development"},
      {"API_ENDPOINT", "api"},
      {"API_BASE_URL", local},
      {"SETTINGS_BASE_URL", local},
      {"REALTIME_BASE_URL", local},
      {"PUSHER_KEY", Dictionary{{"development", "talvik-dev-key"}}},
      {"SENTRY", Dictionary{{"dsn", "http://key@127.0.0.1/1"}}},
      {"whereami", "cloud"},
  };
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the directory is handed to the library.
  std::ofstream(directory / "Config.plist", std::ios::trunc) << platform::plist::toXML(config);
  talvik::ResourceBundle::setDirectory(directory);
  return directory;
}

// CPU seconds per thread name (main loop, network, workers), to see where the time goes.
std::map<std::string, double> threadCpuSeconds() {
  std::map<std::string, double> byName;
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The thread name stands in parentheses and may itself contain spaces or `)`, so splitting
    // starts after the last `)`. Skipping two characters also passes the space and lands on field
    // 3, the state.
    auto fields = std::istringstream(text.substr(text.rfind(')') + 2));
    std::string field;
    double cpu = 0;
    for (int index = 3; fields >> field; ++index) {
      // Fields 14 and 15 are user and system time in clock ticks. At 100 ticks per second, 250 and
      // 50 add up to 3.0 s.
      if (index == 14 || index == 15) cpu += std::stod(field) / tick;
    }
    byName[name] += cpu;
  }
  return byName;
}

// The backend's own time for the flood, in seconds, once its answer is in.
std::atomic<double> floodSending{-1};

// Returns as soon as the request is started, so the events can be received while the backend is
// still writing them. The outcome is reported through `floodSending` alone.
void postFlood(const talvik::test::DevBackend& backend, const std::string& token, long count) {
  // Reset before the request goes out, so that a value left by an earlier flood cannot pass for
  // this one's answer.
  floodSending = -1;
  platform::net::URLRequest request(platform::URL::parse(backend.url("/__control/chats/" + token + "/flood")), 600.0);
  request.httpMethod = "POST";
  const auto body = nlohmann::json{{"count", count}}.dump();
  request.httpBody = std::vector<std::uint8_t>(body.begin(), body.end());
  platform::net::URLSession::shared()
      ->dataTask(
          request,
          [](platform::net::DataTaskResult result) {
            // Parsing with exceptions turned off yields a discarded value for an empty or
            // malformed body. That is not an object, so it is stored as 0 and still ends the wait
            // for an answer. A valid `ms` of 250 becomes 0.25 s.
            const auto answer =
                nlohmann::json::parse(result.data.value_or(std::vector<std::uint8_t>{}), nullptr, false);
            floodSending = answer.is_object() ? answer.value("ms", 0.0) / 1e3 : 0.0;
          },
          platform::dispatch::Queue::global())
      ->resume();
}

// Callers treat a false result as the time limit having passed before `done` held.
bool runMainLoopUntil(const std::function<bool()>& done, double seconds) {
  return platform::dispatch::MainLoop::shared().runUntil(done, seconds);
}

// Subscribes first, outside the measured span, then floods the channel and runs the main loop
// until `count` events have been counted. Throws if the subscription or the events do not arrive
// in time.
Timing measurePusherSocket(const talvik::test::DevBackend& backend, const std::string& token, long count) {
  auto pusher = talvik::PusherSocket::make(talvik::Config::PUSHER_KEY(), "eu");
  const std::string channel = "private-chatbubble-" + token;
  // The callbacks below capture these locals, `channel` and `handler` by reference, so they must
  // not run after this function has returned.
  std::atomic<long> received{0};
  std::atomic<bool> subscribed{false};
  auto handler = [&](const talvik::PusherSocket::ChannelEvent& event) {
    // `subscribed` is set nowhere else, so the wait below ends only once this event reaches the
    // channel callback, after that callback has been installed.
    if (event.event == "pusher_internal:subscription_succeeded") subscribed = true;
    if (event.event != "message" || !event.data) return;
    // Read as the chat client reads it: the data as parsed from the frame.
    const auto& data = event.data->json();
    auto text = data.find("message");
    // Just the events with a string under "message" count. Others are ignored, so a changed
    // payload shape would make the wait run into its time limit rather than give a false rate.
    if (text != data.end() && text->is_string()) ++received;
  };
  // The chat client's subscribe step, on every established connection.
  auto listener =
      pusher->connectionEstablished.publisher().sink([&](const talvik::PusherConnectionEstablishedDTO& dto) {
        talvik::ChatAPI::authenticatePusher(dto.socketId, channel)
            .then([&, weak = std::weak_ptr(pusher)](const std::string& auth) {
              auto self = weak.lock();
              if (!self) return;
              // Registered before the subscribe frame is emitted, so the backend's reply cannot
              // come ahead of its listener. The weak pointers keep pending callbacks from
              // prolonging the socket's life.
              self->socket()->once("pusher_internal:subscription_succeeded", [&, weak](const json::Object&) {
                if (auto owner = weak.lock()) owner->setChannelCallback(channel, handler);
              });
              self->socket()->emit("pusher:subscribe",
                                   json::Object(json::Object::Dictionary{{"auth", auth}, {"channel", channel}}));
            });
      });
  // Connecting starts after the sink is attached, so the connection-established event finds its
  // subscriber.
  pusher->forceReconnect();
  if (!runMainLoopUntil([&] { return subscribed.load(); }, 30.0))
    throw std::runtime_error("PusherSocket did not subscribe");

  // Reading `/proc` costs CPU time itself, so this snapshot comes before the process-wide one and
  // stays out of the CPU per event.
  const auto threadsStart = threadCpuSeconds();
  const auto cpuStart = processCpuTimes();
  const auto countsStart = talvik::bench::ProcessCounts::now();
  const auto start = SteadyClock::now();
  postFlood(backend, token, count);
  if (!runMainLoopUntil([&] { return received.load() >= count; }, 600.0)) {
    throw std::runtime_error("PusherSocket received " + std::to_string(received.load()) + " events");
  }
  // The closing readings come straight after the last event, before the wait for the backend's
  // answer and the per-thread report, which would otherwise be charged to the events.
  const auto cpuEnd = processCpuTimes();
  const auto counted = talvik::bench::ProcessCounts::now() - countsStart;
  Timing timing{std::chrono::duration<double>(SteadyClock::now() - start).count(), cpuEnd.user - cpuStart.user,
                cpuEnd.system - cpuStart.system, received.load()};
  // The last event can overtake the answer to the flood request. If none comes within 10 seconds,
  // `sending` stays at -1.
  runMainLoopUntil([&] { return floodSending.load() >= 0; }, 10.0);
  timing.sending = floodSending.load();
  timing.counts.switches = counted.switches / static_cast<double>(timing.events);
  // The system call count is optional and is left unset when the platform support gave none.
  if (counted.syscalls) timing.counts.syscalls = *counted.syscalls / static_cast<double>(timing.events);
  for (const auto& [name, cpu] : threadCpuSeconds()) {
    // A name that was absent at the start belongs to threads begun since, so its whole time
    // counts. Names with 5 ms or less are left out of the printout.
    const double spent = cpu - (threadsStart.count(name) ? threadsStart.at(name) : 0.0);
    if (spent > 0.005) std::printf("  PusherSocket thread %-24s cpu %7.3f s\n", name.c_str(), spent);
  }
  pusher->disconnect();
  // Waits for the backend to list no sockets, so that the next client does not share the flood
  // with this one. The result is not checked: after 10 seconds the run goes on regardless.
  runMainLoopUntil([&] { return backend.control("GET", "realtime").at("sockets").empty(); }, 10.0);
  return timing;
}

// The Node process subscribes, requests its own flood and measures itself, then prints one line of
// JSON. Times arrive in milliseconds, so 1500 becomes 1.5 s. `counts.syscalls` stays unset on this
// side.
Timing measurePusherJS(const talvik::test::DevBackend& backend, const std::string& token, long count) {
  const std::filesystem::path script =
      std::filesystem::path(TALVIK_SOURCE_DIR) / "bench" / "realtime_event_rate_pusher_js.js";
  talvik::test::Subprocess node(
      {"node", script.string(), std::to_string(backend.port()), token, std::to_string(count)});
  auto line = node.readLine(600.0);
  if (!line) throw std::runtime_error("pusher-js gave no result");
  const auto result = nlohmann::json::parse(*line);
  Timing timing{result.at("wallMs").get<double>() / 1e3, result.at("userMs").get<double>() / 1e3,
                result.at("systemMs").get<double>() / 1e3, result.at("events").get<long>(),
                result.at("sendingMs").get<double>() / 1e3};
  timing.counts.switches = result.at("switches").get<double>() / static_cast<double>(timing.events);
  return timing;
}

// For example, 2 CPU seconds over 100000 events are 0.00002 s, printed as 20 us.
double cpuPerEvent(const Timing& t) { return t.cpu() / static_cast<double>(t.events); }
double eventsPerSecond(const Timing& t) { return static_cast<double>(t.events) / t.wall; }

void report(const char* name, const Timing& t) {
  std::printf(
      "%-13s events %7ld  wall %6.3f s  cpu %6.3f s (user %6.3f, system %6.3f)  cpu/event %6.2f us  "
      "events/s %7.0f  backend sending %6.3f s\n",
      name, t.events, t.wall, t.cpu(), t.user, t.system, cpuPerEvent(t) * 1e6, eventsPerSecond(t), t.sending);
}

}  // namespace

int main(int argc, char** argv) {
  // Must be positive, since the per-event figures divide by the number of events. `atol` turns
  // text that is not a number into 0.
  const long count = argc > 1 ? std::atol(argv[1]) : 100000;
  // Done before anything else, because the waits in the measurement run the main loop on this
  // thread.
  platform::dispatch::MainLoop::shared().bindToCurrentThread();
  talvik::test::DevBackend backend;
  talvik::bench::startSyscallCounting();
  // Needs the port of the running backend, and has to precede the first library call that reads
  // the configuration.
  const auto resources = writeConfig(backend.port());
  auto session = std::make_shared<BenchSession>();
  talvik::ChatAPI::setSessionSource(session);
  const auto chat = talvik::ChatAPI::connect().await();
  session->token = chat.token;

  const Timing ours = measurePusherSocket(backend, chat.token, count);
  const Timing theirs = measurePusherJS(backend, chat.token, count);
  std::printf("%ld \"message\" events from the dev backend, one receiver at a time\n", count);
  report("PusherSocket", ours);
  report("pusher-js", theirs);
  // 10 us against 25 us prints 0.40, which meets the target. The target is only printed and does
  // not affect the exit code.
  std::printf("CPU per event, PusherSocket / pusher-js: %.2f (target <= 0.50)\n",
              cpuPerEvent(ours) / cpuPerEvent(theirs));
  talvik::bench::Figure{"realtime CPU per event, PusherSocket vs pusher-js",
                        cpuPerEvent(ours) * 1e6,
                        cpuPerEvent(theirs) * 1e6,
                        "us",
                        "<= 0.5",
                        ours.counts,
                        theirs.counts}
      .print();
  talvik::bench::Figure{"realtime event rate, PusherSocket vs pusher-js", eventsPerSecond(ours),
                        eventsPerSecond(theirs), "events/s", ">= 1.0"}
      .print();

  talvik::ChatAPI::setSessionSource(nullptr);
  // With an error code, `remove_all` reports failure without throwing, so a leftover directory
  // does not fail a finished run.
  std::error_code error;
  std::filesystem::remove_all(resources, error);
  return 0;
}
