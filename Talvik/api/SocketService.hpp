#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "Talvik/api/RealtimeFrame.hpp"
#include "Talvik/api/SocketState.hpp"
#include "Talvik/core/LogMessage.hpp"
#include "json/Object.hpp"
#include "platform/dispatch/Timer.hpp"
#include "platform/log/Logger.hpp"
#include "platform/reactive/CurrentValueSubject.hpp"
#include "platform/reactive/PassthroughSubject.hpp"
#include "websocket/WebSocket.hpp"

namespace talvik {

// One WebSocket connection for the realtime channel: turns every WebSocket
// event into a state change, a log line and a message on a subject, hands each
// incoming {"event", "data"} envelope to the handler registered for its event,
// sends outgoing envelopes, and reconnects after a connection ends unasked (a
// close, an error or the peer going away) with a growing delay and a fixed
// number of attempts. Knows nothing of Pusher.
//
// WebSocket events, reconnects and subject sends run on the main queue;
// handler registration, emit and the flags may be used from any thread.
class SocketService : public websocket::WebSocketDelegate, public std::enable_shared_from_this<SocketService> {
public:
  // A handler gets the event's payload: always a dictionary.
  using EventCallback = std::function<void(const json::Object&)>;
  using HeaderFields = std::map<std::string, std::string>;
  // What emit sends: a JSON-shaped value (a text goes out as a text message,
  // anything else as JSON text in a binary message) or raw bytes.
  using Value = std::variant<json::Object, websocket::Data>;

  struct Disconnect {
    std::string data;
    std::uint16_t value = 0;
    friend bool operator==(const Disconnect&, const Disconnect&) = default;
  };

  static constexpr int maxReconnectAttempts = 5;
  static constexpr double reconnectDelay = 5.0;  // seconds, the unit of the back-off
  static constexpr double requestTimeout = 5.0;  // seconds, for the upgrade request
  // The channel mostly receives: during a burst of events the socket is read
  // at most about this often, each read taking everything that came, rather
  // than waking for every few events. A lone event is read at once.
  static constexpr std::chrono::microseconds burstReadDelay{1000};

  static const platform::log::Logger& logger();
  static LogType defaultLogLevel() { return LogType::default_; }

  // Builds the connection (not opened yet); nothing when `url` is no absolute URL.
  static std::shared_ptr<SocketService> make(const std::string& url,
                                             std::optional<HeaderFields> headers = std::nullopt);
  // Over a connection made elsewhere (tests bring their own engine).
  static std::shared_ptr<SocketService> make(std::shared_ptr<websocket::WebSocket> socket);

  ~SocketService() override;
  SocketService(const SocketService&) = delete;
  SocketService& operator=(const SocketService&) = delete;

  const std::shared_ptr<websocket::WebSocket>& socket() const { return socket_; }

  // Owner's operations. connect() clears the manual flag; disconnect() sets it
  // and closes with the normal code, which stops automatic reconnects.
  void connect();
  void disconnect();

  void didReceive(const websocket::WebSocketEvent& event, websocket::WebSocketClient& client) override;
  // One incoming frame: parses the envelope and calls the event's handler.
  void handleTextMessage(std::span<const std::uint8_t> bytes);
  // A frame already read: calls the handler of its event.
  void handleFrame(const RealtimeFrame& frame);
  // Sends {"event": event, "data": data}, or `data` alone without an event.
  // Does nothing (the completion neither) while not connected.
  void emit(const std::optional<std::string>& event, const Value& data,
            websocket::WriteCompletion completion = nullptr);
  // Schedules one reconnect after the next back-off delay, or gives up.
  void attemptReconnect();
  bool isReconnectPending() const;

  // One handler per event name; a later registration replaces the earlier one.
  void on(const std::string& event, EventCallback callback);
  // Runs the callback for the next such event only, then removes the entry.
  void once(const std::string& event, EventCallback callback);
  void off(const std::string& event);
  bool hasHandler(const std::string& event) const;

  bool isConnected() const { return isConnected_.load(); }
  bool isManuallyDisconnected() const { return isManuallyDisconnected_.load(); }
  int reconnectAttempts() const { return reconnectAttempts_.load(); }

  const platform::reactive::CurrentValueSubject<SocketState> socketStatePublisher{SocketState::disconnected()};
  const platform::reactive::CurrentValueSubject<bool> isConnectedCombine{false};
  const platform::reactive::PassthroughSubject<websocket::Headers> onConnect;
  const platform::reactive::PassthroughSubject<Disconnect> onDisconnect;
  const platform::reactive::PassthroughSubject<std::string> onText;
  const platform::reactive::PassthroughSubject<websocket::Data> onBinary;
  // Every text or binary message that is the JSON text of an object, as read
  // once for the event handlers; sent after onText or onBinary.
  const platform::reactive::PassthroughSubject<RealtimeFrame> onFrame;
  const platform::reactive::PassthroughSubject<std::optional<websocket::Data>> onPing;
  const platform::reactive::PassthroughSubject<std::optional<websocket::Data>> onPong;
  const platform::reactive::PassthroughSubject<std::optional<websocket::Error>> onError;
  const platform::reactive::PassthroughSubject<bool> onViabilityChanged;
  const platform::reactive::PassthroughSubject<bool> onReconnectSuggested;
  const platform::reactive::PassthroughSubject<std::monostate> onCancelled;
  const platform::reactive::PassthroughSubject<std::monostate> onPeerClosed;

private:
  explicit SocketService(std::shared_ptr<websocket::WebSocket> socket);
  struct EventVisitor;

  void handleConnected(const websocket::Headers& headers);
  void handleDisconnected(const std::string& reason, std::uint16_t code);
  // A connection (or an attempt at one) ended without being asked to.
  void connectionEnded();
  void reconnectUnlessPending();
  void cancelPendingReconnect();
  // Hands one text or binary message to the event handlers and the subjects.
  template <class Message>
  void receive(std::span<const std::uint8_t> bytes, const Message& message,
               const platform::reactive::PassthroughSubject<Message>& subject);
  void log(const std::string& line) const;
  // A line per frame is built only when the system log or a log subscriber takes it.
  bool isLogRead() const;

  std::shared_ptr<websocket::WebSocket> socket_;
  mutable std::mutex callbacksMutex_;
  std::map<std::string, EventCallback, std::less<>> eventCallbacks_;
  std::atomic<bool> isConnected_{false};
  std::atomic<bool> isManuallyDisconnected_{false};
  std::atomic<int> reconnectAttempts_{0};
  mutable std::mutex reconnectMutex_;
  std::shared_ptr<platform::dispatch::Timer> pendingReconnect_;
};

}  // namespace talvik
