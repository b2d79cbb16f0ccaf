/*
 * Runs one WebSocket connection and spreads what it reports. Events enter through didReceive, and
 * EventVisitor turns each into log lines, state and subject sends; text and binary messages go
 * through receive to the handler registered for their event name. Unasked endings lead to
 * reconnectUnlessPending, which keeps at most one timer waiting. Handlers and the waiting timer
 * each have their own mutex, and neither is held while a handler runs or the socket is called.
 */
#include "Talvik/api/SocketService.hpp"

#include "Talvik/api/PrintedForm.hpp"
#include "Talvik/core/LogConstants.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/LogUtils.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "json/JSONSerialization.hpp"
#include "platform/coding/Description.hpp"
#include "platform/foundation/Console.hpp"
#include "websocket/FoundationSecurity.hpp"
#include "websocket/TCPTransport.hpp"
#include "websocket/WSEngine.hpp"

namespace talvik {

const platform::log::Logger& SocketService::logger() { return LogConstants::socketLogger(); }

std::shared_ptr<SocketService> SocketService::make(const std::string& url, std::optional<HeaderFields> headers) {
  auto parsed = platform::URL::parse(url);
  if (!parsed || !parsed->host()) {
    LogHelper::log<SocketService>({"invalid realtime URL: " + url}, LogType::error);
    return nullptr;
  }
  websocket::URLRequest request(*parsed, 60.0);
  // Replaces the 60 seconds given to the constructor.
  request.timeoutInterval = requestTimeout;
  // Given headers replace the request's whole set, even when the map is empty; without them the
  // request keeps its own.
  if (headers) {
    request.allHTTPHeaderFields = {};
    for (const auto& [name, value] : *headers) request.setValue(value, name);
  }
  auto transport = std::make_shared<websocket::TCPTransport>();
  transport->setBurstReadDelay(burstReadDelay);
  auto engine = std::make_shared<websocket::WSEngine>(std::move(transport),
                                                      std::make_shared<websocket::FoundationSecurity>(false));
  return make(websocket::WebSocket::make(std::move(request), std::move(engine)));
}

std::shared_ptr<SocketService> SocketService::make(std::shared_ptr<websocket::WebSocket> socket) {
  // The delegate and every weak_from_this need a shared_ptr that already owns the service, so the
  // constructor is private and the delegate is set only afterwards.
  std::shared_ptr<SocketService> service(new SocketService(std::move(socket)));
  service->socket_->delegate = service;
  return service;
}

SocketService::SocketService(std::shared_ptr<websocket::WebSocket> socket) : socket_(std::move(socket)) {}

SocketService::~SocketService() {
  cancelPendingReconnect();
  // Nobody is left to hear about this connection: close it quietly.
  if (socket_) socket_->forceDisconnect();
}

// Leaves the attempt count as it is; only handleConnected sets it back to zero.
void SocketService::connect() {
  isManuallyDisconnected_ = false;
  // This attempt replaces the one that was waiting.
  cancelPendingReconnect();
  socket_->connect();
}

void SocketService::disconnect() {
  // Set before the close, so that the disconnect event it brings, or a timer just firing, already
  // sees the flag and does not reconnect.
  isManuallyDisconnected_ = true;
  cancelPendingReconnect();
  socket_->disconnect(websocket::rawValue(websocket::CloseCode::normal));
}

void SocketService::log(const std::string& line) const { LogHelper::log<SocketService>({line}); }

bool SocketService::isLogRead() const {
  return LogHelper::shouldLog(defaultLogLevel()) || LogUtils::logStream().subscriberCount() > 0;
}

// Has one overload for each kind of event; std::visit does not compile if one is missing.
// Disconnected, ErrorEvent and PeerClosed go on to the reconnect logic, while Cancelled only
// reports.
struct SocketService::EventVisitor {
  SocketService& service;

  void operator()(const websocket::WebSocketEvent::Connected& e) const { service.handleConnected(e.headers); }
  void operator()(const websocket::WebSocketEvent::Disconnected& e) const {
    service.handleDisconnected(e.reason, e.code);
  }
  void operator()(const websocket::WebSocketEvent::Text& e) const {
    if (service.isLogRead()) service.log("received text: " + e.string);
    // A view of the text's own storage, not a copy; it holds because the event outlives the
    // receive call.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(e.string.data());
    service.receive(std::span<const std::uint8_t>(bytes, e.string.size()), e.string, service.onText);
  }
  void operator()(const websocket::WebSocketEvent::Binary& e) const {
    if (service.isLogRead()) service.log("received binary data: " + websocket::describe(e.data));
    service.receive(e.data, e.data, service.onBinary);
  }
  void operator()(const websocket::WebSocketEvent::Pong& e) const {
    service.log("pong data: " + printedForm(e.data));
    service.onPong.send(e.data);
  }
  void operator()(const websocket::WebSocketEvent::Ping& e) const {
    service.log("ping data: " + printedForm(e.data));
    service.onPing.send(e.data);
  }
  void operator()(const websocket::WebSocketEvent::ErrorEvent& e) const {
    service.log("received error: " + printedForm(e.error));
    // The error state and the error itself go out before connectionEnded, so subscribers hear the
    // cause before the connection flag drops and a reconnect is arranged.
    service.socketStatePublisher.send(SocketState::makeError(e.error));
    service.onError.send(e.error);
    service.connectionEnded();
  }
  void operator()(const websocket::WebSocketEvent::ViabilityChanged& e) const {
    service.log(std::string("viabilityChanged isChanged: ") + (e.isViable ? "true" : "false"));
    service.onViabilityChanged.send(e.isViable);
  }
  void operator()(const websocket::WebSocketEvent::ReconnectSuggested& e) const {
    service.log(std::string("reconnectSuggested isSuggested: ") + (e.isSuggested ? "true" : "false"));
    service.onReconnectSuggested.send(e.isSuggested);
  }
  void operator()(const websocket::WebSocketEvent::Cancelled&) const {
    service.log("cancelled");
    service.socketStatePublisher.send(SocketState::disconnected());
    service.onCancelled.send({});
  }
  void operator()(const websocket::WebSocketEvent::PeerClosed&) const {
    service.log("peerClosed");
    service.socketStatePublisher.send(SocketState::disconnected());
    service.onPeerClosed.send({});
    service.connectionEnded();
  }
};

void SocketService::didReceive(const websocket::WebSocketEvent& event, websocket::WebSocketClient& /*client*/) {
  // A handler may drop the last outside reference to this service.
  auto keepAlive = shared_from_this();
  std::visit(EventVisitor{*this}, event.value);
}

void SocketService::handleConnected(const websocket::Headers& headers) {
  log("connected data: " + printedForm(headers));
  cancelPendingReconnect();
  // A connection that opened earns a fresh budget: the next drop waits 5 seconds again and has all
  // five attempts.
  reconnectAttempts_ = 0;
  // Set before the sends below, so a subscriber that calls emit on hearing of the connection is
  // not turned away.
  isConnected_ = true;
  isConnectedCombine.send(true);
  socketStatePublisher.send(SocketState::connected());
  onConnect.send(headers);
}

void SocketService::handleDisconnected(const std::string& reason, std::uint16_t code) {
  log("disconnected data: " + reason + ", ack: " + std::to_string(code));
  isConnected_ = false;
  isConnectedCombine.send(false);
  socketStatePublisher.send(SocketState::disconnected());
  onDisconnect.send(Disconnect{reason, code});
  reconnectUnlessPending();
}

void SocketService::connectionEnded() {
  // The exchange reports the drop only if the connection was up. A failed attempt that never
  // connected sends no second false.
  if (isConnected_.exchange(false)) isConnectedCombine.send(false);
  reconnectUnlessPending();
}

void SocketService::reconnectUnlessPending() {
  // One end of a connection can be told twice (an error, then its close):
  // the reconnect already waiting covers it.
  if (isReconnectPending()) return;
  attemptReconnect();
}

template <class Message>
void SocketService::receive(std::span<const std::uint8_t> bytes, const Message& message,
                            const platform::reactive::PassthroughSubject<Message>& subject) {
  // The message is parsed once and shared. The event's handler runs first, then the raw message
  // goes out, then the frame; a message that is not a JSON object still reaches its own subject.
  auto frame = RealtimeFrame::read(bytes);
  if (frame) handleFrame(*frame);
  subject.send(message);
  if (frame) onFrame.send(*frame);
}

void SocketService::handleTextMessage(std::span<const std::uint8_t> bytes) {
  if (auto frame = RealtimeFrame::read(bytes)) handleFrame(*frame);
}

void SocketService::handleFrame(const RealtimeFrame& frame) {
  const auto* event = frame.event();
  if (!event) return;
  EventCallback callback;
  {
    std::lock_guard lock(callbacksMutex_);
    auto found = eventCallbacks_.find(*event);
    if (found == eventCallbacks_.end()) return;
    // Copied so that the call happens after the lock is released. A handler may then call on, once
    // or off, which take this same non-recursive mutex and would otherwise deadlock.
    callback = found->second;
  }
  // Most frames on a busy channel have no handler here: the payload is built only for one that has.
  if (callback) callback(frame.eventPayload());
}

// Sends nothing unless connected. Every return that writes nothing also drops the completion
// without calling it.
void SocketService::emit(const std::optional<std::string>& event, const Value& data,
                         websocket::WriteCompletion completion) {
  if (!isConnected_) return;
  if (const auto* bytes = std::get_if<websocket::Data>(&data)) {
    if (!event) {
      log("emitting: " + websocket::describe(*bytes));
      socket_->write(*bytes, std::move(completion));
      return;
    }
  }
  json::Object message;
  if (event) {
    json::Object dataObject = std::holds_alternative<json::Object>(data) ? std::get<json::Object>(data)
                                                                         : json::Object(json::Unsupported{"Data"});
    message = json::Object(json::Object::Dictionary{{"event", *event}, {"data", std::move(dataObject)}});
  } else {
    // Raw bytes without an event have returned above, so the variant holds a JSON value here and
    // std::get cannot throw.
    message = std::get<json::Object>(data);
  }
  log("emitting: " + printedForm(message));
  // Reached only without an event, since an envelope is a dictionary. The text goes out as it is,
  // without JSON quotes.
  if (const auto* text = message.string()) {
    socket_->write(*text, std::move(completion));
    return;
  }
  // Doubles as the check of the root: only a dictionary or an array has a failure line, and
  // anything else is given up just below.
  const char* failure = message.dictionary() ? "Failed to convert dictionary to JSON data"
                        : message.array()    ? "Failed to convert array to JSON data"
                                             : nullptr;
  if (!failure) {
    log("Unsupported data type");
    return;
  }
  websocket::Data bytes;
  try {
    bytes = json::JSONSerialization::data(message);
  } catch (const json::JSONSerializationError&) {
    log(failure);
    return;
  }
  socket_->write(std::move(bytes), std::move(completion));
}

// The delay grows by one unit per attempt: 5, 10, 15, 20, then 25 seconds. With the count at 5 the
// next call only prints and gives up, until a successful connection resets the count.
void SocketService::attemptReconnect() {
  if (isManuallyDisconnected_ || reconnectAttempts_ >= maxReconnectAttempts) {
    platform::Console::print("Max reconnection attempts reached or manually disconnected");
    return;
  }
  const int attempt = ++reconnectAttempts_;
  const double delay = attempt * reconnectDelay;
  platform::Console::print("Attempting to reconnect in " + platform::coding::describeNumber(delay) + " seconds...");
  // Holds the service weakly, so a waiting timer does not keep it alive.
  auto timer = platform::dispatch::Timer::once(delay, [weak = weak_from_this()] {
    auto self = weak.lock();
    // A manual disconnect made while this attempt was waiting wins.
    if (!self || self->isManuallyDisconnected_) return;
    {
      std::lock_guard lock(self->reconnectMutex_);
      // Cleared before connecting. Were it still set, the failure of this attempt would look
      // covered by a waiting reconnect and no further one would be scheduled.
      self->pendingReconnect_.reset();
    }
    self->socket_->connect();
  });
  std::lock_guard lock(reconnectMutex_);
  pendingReconnect_ = std::move(timer);
}

bool SocketService::isReconnectPending() const {
  std::lock_guard lock(reconnectMutex_);
  return pendingReconnect_ != nullptr;
}

void SocketService::cancelPendingReconnect() {
  std::shared_ptr<platform::dispatch::Timer> pending;
  {
    std::lock_guard lock(reconnectMutex_);
    // Taken out under the lock but invalidated outside it, so the mutex, which the timer's
    // callback also takes, is not held during a call into the timer.
    pending = std::exchange(pendingReconnect_, nullptr);
  }
  if (pending) pending->invalidate();
}

void SocketService::on(const std::string& event, EventCallback callback) {
  std::lock_guard lock(callbacksMutex_);
  eventCallbacks_.insert_or_assign(event, std::move(callback));
}

void SocketService::once(const std::string& event, EventCallback callback) {
  // The service stores this function, so a strong reference to itself would form a cycle and keep
  // it alive. The entry goes after the callback returns; handleFrame runs a copy, so erasing the
  // stored one does not destroy the function being run.
  on(event, [weak = weak_from_this(), event, callback = std::move(callback)](const json::Object& payload) {
    callback(payload);
    if (auto self = weak.lock()) self->off(event);
  });
}

// Stops later lookups only: a handler that handleFrame has already copied on another thread may
// still run after this returns. An unknown name does nothing.
void SocketService::off(const std::string& event) {
  std::lock_guard lock(callbacksMutex_);
  eventCallbacks_.erase(event);
}

bool SocketService::hasHandler(const std::string& event) const {
  std::lock_guard lock(callbacksMutex_);
  return eventCallbacks_.find(event) != eventCallbacks_.end();
}

}  // namespace talvik
