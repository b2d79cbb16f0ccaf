// Latency of one realtime "message" event: from the moment the dev backend
// writes its frame to the moment the message appears in Session.messages, as
// published on the main loop. The client is started and connected through the
// public facade against the dev backend; in the same run a bare WebSocket
// client (the library's WebSocket facade alone, delivering on the main loop
// too) is subscribed to the same private channel and receives the same frames.
// The backend stamps each text with its wall-clock time just before writing
// it, and writes one message every 20 ms so no message waits behind another.
//
// Console lines and the log stream are silenced and the per-add order trace is
// off, as a host that does not show them would run.
//
// Then, with the bare client gone, the context switches of this process per
// message at 20 messages a second, from the network to Session.messages,
// beside those of the pusher-js client (bench/realtime_event_rate_pusher_js.js)
// receiving the same paced events once our client has stopped.
//
//   event_latency_bench [messages (1000)]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/client/TalvikRuntime.hpp"
#include "Talvik/core/Config.hpp"
#include "bench/support/Figure.hpp"
#include "bench/support/ThreadSwitches.hpp"
#include "bench/support/Timing.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/dispatch/Timer.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/keychain/MemoryItemStore.hpp"
#include "platform/log/LogSink.hpp"
#include "platform/net/session/URLSession.hpp"
#include "tests/support/DevBackend.hpp"
#include "tests/support/Subprocess.hpp"
#include "websocket/WebSocket.hpp"

namespace {

constexpr int intervalMs = 20;
// A live chat's pace, for counting what one message costs the process.
constexpr int chatIntervalMs = 50;
constexpr int chatMessages = 200;
constexpr const char* stampMark = " @";

double nowMicros() {
  return std::chrono::duration<double, std::micro>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Microseconds since the write, from a text ending in " @<write time>".
std::optional<double> latencyOf(const std::string& text) {
  auto mark = text.rfind(stampMark);
  if (mark == std::string::npos) return std::nullopt;
  return nowMicros() - std::stod(text.substr(mark + 2));
}

bool runMainLoopUntil(const std::function<bool()>& done, double seconds) {
  return platform::dispatch::MainLoop::shared().runUntil(done, seconds);
}

// The client as a host starts it; returns once the private channel is subscribed.
void connectClient() {
  talvik::TalvikChatClient::start("bench-bot");
  talvik::TalvikChatClient::displayChat();
  auto subscribed = [] {
    auto client = talvik::TalvikChatClient::shared();
    auto socket = client ? client->pusherSocket() : nullptr;
    return talvik::TalvikChatClient::connectionState() == talvik::ChatConnectionState::connected && socket &&
           !socket->channelCallbacks().empty();
  };
  if (!runMainLoopUntil(subscribed, 30.0)) throw std::runtime_error("the client did not connect");
}

// Records the latency of every stamped message the session publishes.
class SessionProbe {
public:
  SessionProbe() {
    subscription_ = talvik::Session::shared()->messagesPublisher().sink([this](const talvik::MessageList& list) {
      for (std::size_t index = seen_; index < list.size(); ++index) {
        if (auto latency = latencyOf(list[index]->text.value_or(""))) latencies.push_back(*latency);
      }
      seen_ = list.size();
      if (stopAt > 0 && latencies.size() >= stopAt) platform::dispatch::MainLoop::shared().stop();
    });
  }
  std::vector<double> latencies;
  // When this many are in, the main loop is stopped.
  std::size_t stopAt = 0;

private:
  std::size_t seen_ = 0;
  platform::reactive::AnyCancellable subscription_;
};

// A bare Pusher subscriber: the WebSocket facade and the two protocol steps
// that a private channel needs, nothing else.
class BareSubscriber {
public:
  BareSubscriber(int port, std::string channel) : channel_(std::move(channel)) {
    auto url = platform::URL::parse("ws://127.0.0.1:" + std::to_string(port) + "/app/" + talvik::Config::PUSHER_KEY() +
                                    "?protocol=7");
    socket_ = websocket::WebSocket::make(websocket::URLRequest(url, 5.0));
    socket_->onEvent = [this](const websocket::WebSocketEvent& event) {
      if (auto text = event.as<websocket::WebSocketEvent::Text>()) received(text->string);
    };
    socket_->connect();
  }
  ~BareSubscriber() { socket_->disconnect(1000); }

  std::vector<double> latencies;
  std::atomic<bool> subscribed{false};

private:
  void received(const std::string& frame) {
    auto envelope = nlohmann::json::parse(frame);
    const auto event = envelope.value("event", "");
    if (event == "message") {
      auto data = nlohmann::json::parse(envelope.at("data").get<std::string>());
      if (auto latency = latencyOf(data.value("message", ""))) latencies.push_back(*latency);
    } else if (event == "pusher:connection_established") {
      auto socketId = nlohmann::json::parse(envelope.at("data").get<std::string>()).at("socket_id").get<std::string>();
      subscribe(socketId);
    } else if (event == "pusher_internal:subscription_succeeded") {
      subscribed = true;
    }
  }

  void subscribe(const std::string& socketId) {
    talvik::ChatAPI::authenticatePusher(socketId, channel_)
        .whenFulfilled(platform::dispatch::Queue::main(), [this](const std::string& auth) {
          nlohmann::json message{{"event", "pusher:subscribe"}, {"data", {{"auth", auth}, {"channel", channel_}}}};
          socket_->write(message.dump(), nullptr);
        });
  }

  std::string channel_;
  std::shared_ptr<websocket::WebSocket> socket_;
};

// The backend answers a paced flood only once it is over, so it is not waited for.
void postStampedFlood(const talvik::test::DevBackend& backend, int count, int interval = intervalMs) {
  platform::net::URLRequest request(platform::URL::parse(backend.url("/__control/chats/current/flood")), 600.0);
  request.httpMethod = "POST";
  const auto body =
      nlohmann::json{{"count", count}, {"intervalMs", interval}, {"stamp", true}, {"text", "latency"}}.dump();
  request.httpBody = std::vector<std::uint8_t>(body.begin(), body.end());
  platform::net::URLSession::shared()
      ->dataTask(
          request, [](platform::net::DataTaskResult) {}, platform::dispatch::Queue::global())
      ->resume();
}

// Context switches of this process per message while the session takes
// `chatMessages` paced ones, with each thread's share.
// The main loop runs as a host runs it, waking only for work: the polling
// of runUntil would add its own wake-ups.
double ourSwitchesPerMessage(const talvik::test::DevBackend& backend, SessionProbe& library) {
  auto& loop = platform::dispatch::MainLoop::shared();
  library.stopAt = library.latencies.size() + chatMessages;
  const double budget = chatMessages * chatIntervalMs / 1000.0 + 30.0;
  auto timeout = platform::dispatch::Timer::once(budget, [&loop] { loop.stop(); });
  const auto threadsBefore = talvik::bench::ThreadSwitches::now();
  const auto before = talvik::bench::ProcessCounts::now();
  postStampedFlood(backend, chatMessages, chatIntervalMs);
  loop.run();
  timeout->invalidate();
  if (library.latencies.size() < library.stopAt)
    throw std::runtime_error("the session did not take the paced messages");
  const double total = (talvik::bench::ProcessCounts::now() - before).switches;
  talvik::bench::ThreadSwitches::now().printSince(threadsBefore, total, chatMessages, "message", 0.05);
  const double switches = total / chatMessages;
  return switches;
}

double peerSwitchesPerMessage(const talvik::test::DevBackend& backend, const std::string& token) {
  const auto script = std::string(TALVIK_SOURCE_DIR) + "/bench/realtime_event_rate_pusher_js.js";
  talvik::test::Subprocess node({"node", script, std::to_string(backend.port()), token, std::to_string(chatMessages),
                                 talvik::Config::PUSHER_KEY(), std::to_string(chatIntervalMs)});
  auto line = node.readLine(chatMessages * chatIntervalMs / 1000.0 + 60.0);
  if (!line) throw std::runtime_error("pusher-js gave no result");
  const auto result = nlohmann::json::parse(*line);
  return result.at("switches").get<double>() / result.at("events").get<double>();
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values.at(index);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  platform::dispatch::MainLoop::shared().bindToCurrentThread();
  platform::Console::setSink([](std::string_view) {});
  platform::log::LogSink::setSink([](const platform::log::LogEntry&) {});
  platform::SecureItemStore::setShared(std::make_shared<platform::MemoryItemStore>());
  talvik::Session::setMessageOrderTraceEnabled(false);

  talvik::test::DevBackend backend;
  talvik::test::BackendConfig config(backend.port());
  connectClient();
  SessionProbe library;
  auto bare =
      std::make_unique<BareSubscriber>(backend.port(), "private-chatbubble-" + talvik::Session::chatToken().value());
  if (!runMainLoopUntil([&] { return bare->subscribed.load(); }, 30.0)) {
    throw std::runtime_error("the bare client did not subscribe");
  }

  postStampedFlood(backend, count);
  const double budget = count * intervalMs / 1000.0 + 30.0;
  const auto complete = [&] {
    return static_cast<int>(library.latencies.size()) >= count && static_cast<int>(bare->latencies.size()) >= count;
  };
  if (!runMainLoopUntil(complete, budget)) {
    std::fprintf(stderr, "received %zu (library) and %zu (bare) of %d messages\n", library.latencies.size(),
                 bare->latencies.size(), count);
    return 1;
  }

  const double oursMedian = percentile(library.latencies, 0.5);
  const double oursP99 = percentile(library.latencies, 0.99);
  const double bareMedian = percentile(bare->latencies, 0.5);
  const double bareP99 = percentile(bare->latencies, 0.99);
  std::printf("%d \"message\" events, %d ms apart, from the backend's write to delivery\n", count, intervalMs);
  std::printf("  Session.messages   median %8.1f us  p99 %8.1f us\n", oursMedian, oursP99);
  std::printf("  bare WebSocket     median %8.1f us  p99 %8.1f us\n", bareMedian, bareP99);
  std::printf("  median ratio %.2f (target <= 1.20), p99 ratio %.2f (target <= 1.30)\n", oursMedian / bareMedian,
              oursP99 / bareP99);
  talvik::bench::Figure{"event to Session.messages vs bare WebSocket, median", oursMedian, bareMedian, "us", "<= 1.2"}
      .print();
  talvik::bench::Figure{"event to Session.messages vs bare WebSocket, p99", oursP99, bareP99, "us", "<= 1.3"}.print();

  bare.reset();
  const auto token = talvik::Session::chatToken().value();
  const double ourSwitches = ourSwitchesPerMessage(backend, library);
  talvik::TalvikRuntime::shutdown();
  platform::dispatch::MainLoop::shared().runUntilIdle();
  const double peerSwitches = peerSwitchesPerMessage(backend, token);
  std::printf("  context switches per message at %d msg/s: %.2f (pusher-js %.2f)\n", 1000 / chatIntervalMs, ourSwitches,
              peerSwitches);
  // The goal is at most 3 a message; against the peer's 1.36 that is 2.2 times.
  talvik::bench::Figure{"context switches per message at 20 msg/s, vs pusher-js",
                        ourSwitches,
                        peerSwitches,
                        "switches",
                        "<= 2.2",
                        {ourSwitches, std::nullopt},
                        {peerSwitches, std::nullopt}}
      .print();
  platform::Console::resetSink();
  platform::log::LogSink::resetSink();
  return 0;
}
