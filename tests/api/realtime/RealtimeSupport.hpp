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
#include "tests/support/Subprocess.hpp"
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

// The dev backend, started for one test on a free port of 127.0.0.1.
class DevBackend {
public:
  struct Answer {
    int status = 0;
    nlohmann::json body;
  };
  struct Chat {
    std::string chatId;
    std::string token;
    std::string channel() const { return "private-chatbubble-" + token; }
  };

  explicit DevBackend(const std::vector<std::string>& extraArguments = {});

  int port() const { return port_; }
  std::string httpBase() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::string& appKey() const { return appKey_; }

  // The control API; fails the test on a status other than 200.
  nlohmann::json control(const std::string& method, const std::string& path,
                         const nlohmann::json& body = nlohmann::json::object());
  // A REST call with the client's default headers.
  Answer call(const std::string& method, const std::string& path, const std::optional<std::string>& token,
              const std::optional<nlohmann::json>& body, const std::optional<std::string>& botKey = std::nullopt);

  Chat connectChat();
  // Signs subscriptions through "auth/pusher" with the chat token, as the chat client does.
  PusherAuthorizer authorizer(const std::string& token);
  // Frames the realtime side received from clients since `since`.
  std::vector<nlohmann::json> frames(long since = 0);
  long lastFrameSeq();
  nlohmann::json realtime() { return control("GET", "realtime"); }

private:
  Answer request(const std::string& method, const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                 const std::optional<std::string>& body);

  std::unique_ptr<Subprocess> process_;
  int port_ = 0;
  std::string appKey_ = "talvik-dev-key";
};

// Subscribes `channel` the way the chat client does: authorize, wait for the
// one-shot "pusher_internal:subscription_succeeded", then store the handler.
void subscribeLikeTheClient(const std::shared_ptr<PusherSocket>& pusher, const PusherAuthorizer& authorize,
                            const std::string& channel, PusherSocket::ChannelHandler handler);

}  // namespace talvik::test
