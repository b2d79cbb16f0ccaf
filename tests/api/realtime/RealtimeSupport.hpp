#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/api/PusherAuthorizer.hpp"
#include "Talvik/api/PusherSocket.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/log/LogCapture.hpp"
#include "tests/core/support/ConfigFixture.hpp"
#include "tests/support/DevBackend.hpp"
#include "websocket/Engine.hpp"

namespace talvik::test {

// Runs the main loop until `done` holds, for at most `seconds` of real time.
inline bool waitUntil(const std::function<bool()>& done, double seconds = 10.0) {
  return platform::dispatch::MainLoop::shared().runUntil(done, seconds);
}

// An engine that records what the facade asks of it and delivers the events a
// test makes up (on the main queue, as a real connection would).
class FakeEngine : public websocket::Engine {
public:
  struct Write {
    websocket::FrameOpCode opcode;
    std::string payload;
  };

  void registerDelegate(std::weak_ptr<websocket::EngineDelegate> delegate) override;
  void start(websocket::URLRequest request) override;
  void stop(std::uint16_t closeCode) override;
  void forceStop() override;
  void write(websocket::Data data, websocket::FrameOpCode opcode, websocket::WriteCompletion completion) override;
  void write(const std::string& string, websocket::WriteCompletion completion) override;

  void deliver(websocket::WebSocketEvent event);
  // Runs inside start(), as a connection answered before its opener returned.
  void setOnStart(std::function<void()> onStart);

  int starts() const;
  std::vector<std::uint16_t> stops() const;
  std::vector<Write> writes() const;
  std::optional<websocket::URLRequest> lastRequest() const;

private:
  mutable std::mutex mutex_;
  std::weak_ptr<websocket::EngineDelegate> delegate_;
  int starts_ = 0;
  std::vector<std::uint16_t> stops_;
  std::vector<Write> writes_;
  std::optional<websocket::URLRequest> lastRequest_;
  std::function<void()> onStart_;
};

// A socket service over a fake engine.
struct FakeSocket {
  std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
  std::shared_ptr<websocket::WebSocket> webSocket = websocket::WebSocket::make(
      websocket::URLRequest(platform::URL::parse("ws://127.0.0.1:9/app/key?protocol=7")), engine);
  std::shared_ptr<SocketService> service = SocketService::make(webSocket);

  // Hands an event straight to the service, as the facade does on the main queue.
  void receive(const websocket::WebSocketEvent& event) { service->didReceive(event, *webSocket); }
  void receiveText(const std::string& text) { receive(websocket::WebSocketEvent::text(text)); }
  void connected() { receive(websocket::WebSocketEvent::connected({})); }
};

// The realtime log lines (category "Socket") and the console lines while it lives.
class RealtimeLogs {
public:
  std::vector<std::string> socketLines() const;  // without the level marker
  std::vector<std::string> consoleLines() const { return console_.lines(); }
  bool consoleContains(const std::string& line) const { return console_.contains(line); }
  std::size_t consoleCount(const std::string& line) const;
  void clear() {
    log_.clear();
    console_.clear();
  }

private:
  platform::log::LogCapture log_;
  platform::ConsoleCapture console_;
};

// A development configuration whose realtime base URL is `realtimeBaseURL`
// (none: the entry is left out), with every log level let through.
platform::plist::Value::Dictionary realtimeConfig(const std::optional<std::string>& host, int port = 0);

// The frames the dev backend's realtime side received from clients after `since`.
std::vector<nlohmann::json> receivedFrames(const DevBackend& backend, long since = 0);
long lastFrameSeq(const DevBackend& backend);

// Subscribes `channel` the way the chat client does.
void subscribeLikeTheClient(const std::shared_ptr<PusherSocket>& pusher, const std::string& channel,
                            PusherSocket::ChannelHandler handler);

}  // namespace talvik::test
