#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Talvik/client/ChatConnectionState.hpp"
#include "Talvik/client/MessageOperation.hpp"
#include "Talvik/model/conversation/ChatMessage.hpp"
#include "platform/dispatch/Timer.hpp"
#include "platform/reactive/AnyCancellable.hpp"

namespace soak {

struct HostOptions {
  std::string botKey = "demo-bot";
  std::string backend;      // "http://127.0.0.1:PORT": settings, REST and realtime
  int messages = 0;         // numbered bot messages expected ("flood 1" ... "flood N")
  double deadline = 600.0;  // seconds from start to give up waiting for them
  double grace = 3.0;       // seconds to wait for late copies once all are held
  std::string report;       // where the JSON report goes
  bool verbose = false;
};

// Chats through the library as an application would and records the
// session's message list: when each numbered bot message first showed in it,
// and at the end whether every one is there exactly once and in order.
// Main queue only.
class SoakHost {
public:
  explicit SoakHost(HostOptions options);

  void start();
  bool finished() const { return finished_; }
  // 0 when every expected message was held exactly once and in order.
  int exitCode() const { return exitCode_; }

private:
  struct Arrival {
    int number;
    std::int64_t stampMicros;    // when the backend wrote it
    std::int64_t arrivalMicros;  // when the session first held it
  };

  void connect();
  void followConnection(talvik::ChatConnectionState state);
  void record(const talvik::MessageList& list);
  void printProgress();
  void finish(bool complete);
  void writeReport(const talvik::MessageList& list, bool complete);
  void leave();
  void stop();

  HostOptions options_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  bool announced_ = false;
  bool finishing_ = false;
  bool finished_ = false;
  int exitCode_ = 1;
  // Held messages already looked at; the list is sent whole on every change.
  std::unordered_set<const talvik::ChatMessage*> seenMessages_;
  std::unordered_set<int> seenNumbers_;
  std::vector<Arrival> arrivals_;
  std::size_t held_ = 0;
  platform::reactive::CancellableSet subscriptions_;
  std::shared_ptr<platform::dispatch::Timer> progressTimer_;
  std::shared_ptr<platform::dispatch::Timer> deadlineTimer_;
  std::shared_ptr<platform::dispatch::Timer> finishTimer_;
  std::shared_ptr<platform::dispatch::Timer> retryTimer_;
  std::shared_ptr<platform::dispatch::Timer> leaveTimer_;
};

// The number and the write time of a flood message's text ("flood 12 @1700000000000000").
struct FloodText {
  int number;
  std::int64_t stampMicros;
};
std::optional<FloodText> parseFloodText(const std::string& text);

// The resident set size of this process in kB, 0 when unknown.
long residentKilobytes();

}  // namespace soak
