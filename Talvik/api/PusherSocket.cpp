#include "Talvik/api/PusherSocket.hpp"

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/PusherConnectionStatus.hpp"
#include "Talvik/api/SocketEnvelope.hpp"
#include "Talvik/core/Config.hpp"
#include "Talvik/core/LogConstants.hpp"
#include "json/JSONSerialization.hpp"
#include "platform/foundation/Console.hpp"

namespace talvik {

namespace {

using platform::Console;

const char* const connectionEstablishedEvent = "pusher:connection_established";
const char* const pingEvent = "pusher:ping";
const char* const pongEvent = "pusher:pong";
const char* const subscribeEvent = "pusher:subscribe";
const char* const unsubscribeEvent = "pusher:unsubscribe";

std::optional<PusherConnectionEstablishedDTO> decodeConnectionEstablished(const json::Object& payload) {
  Data data;
  try {
    if (!payload.dictionary()) throw json::JSONSerializationError("no object");
    data = json::JSONSerialization::data(payload);
  } catch (const json::JSONSerializationError&) {
    Console::print("Error converting JSON to data");
    return std::nullopt;
  }
  return decodeJSON<PusherConnectionEstablishedDTO>(data);
}

// The data a channel handler gets: the data object itself, or what the data
// text holds (an object, or a list of objects under "data"); else nothing.
PusherSocket::ChannelData channelData(const SocketEnvelope& envelope) {
  const auto* data = envelope.member("data");
  if (!data) return {};
  if (const auto* object = data->dictionary()) return CustomDecodableType::decodeDictionary(*object);
  const auto* text = data->string();
  if (!text) return {};
  auto parsed = CustomDecodableType::parse(*text);
  if (!parsed) return {};
  if (auto* object = std::get_if<CustomDecodableType::Dictionary>(&parsed->mutableValue())) return std::move(*object);
  const auto& list = std::get<CustomDecodableType::Array>(parsed->value());
  for (const auto& element : list) {
    if (!element.as<CustomDecodableType::Dictionary>()) return {};
  }
  return PusherSocket::ChannelData{{"data", std::move(*parsed)}};
}

bool isDown(const SocketState& state) {
  return state.state == SocketState::Case::disconnected || state.state == SocketState::Case::error;
}

}  // namespace

const platform::log::Logger& PusherSocket::logger() { return LogConstants::defaultLogger(); }

PusherSocket::Endpoint PusherSocket::endpoint(const std::string& key, const std::string& cluster) {
  const std::string path = "/app/" + key + "?protocol=7";
  if (auto base = Config::REALTIME_BASE_URL()) {
    auto url = platform::URL::parse(*base);
    return {*base + path, url && url->host() ? *url->host() : ""};
  }
  const std::string host = "ws-" + cluster + "." + serviceDomain;
  return {"https://" + host + path, host};
}

std::shared_ptr<PusherSocket> PusherSocket::make(const std::string& key, const std::string& cluster,
                                                 PusherAuthorizer authorize) {
  const auto target = endpoint(key, cluster);
  auto socket = SocketService::make(
      target.url, SocketService::HeaderFields{
                      {"Host", target.host}, {"Connection", "Upgrade"}, {"Sec-WebSocket-Version", "13"}});
  return make(std::move(socket), std::move(authorize));
}

std::shared_ptr<PusherSocket> PusherSocket::make(const std::string& key, const std::string& cluster) {
  return make(key, cluster, &ChatAPI::authenticatePusher);
}

std::shared_ptr<PusherSocket> PusherSocket::make(std::shared_ptr<SocketService> socket, PusherAuthorizer authorize) {
  return std::shared_ptr<PusherSocket>(new PusherSocket(std::move(socket), std::move(authorize)));
}

PusherSocket::PusherSocket(std::shared_ptr<SocketService> socket, PusherAuthorizer authorize)
    : socket_(std::move(socket)), authorize_(std::move(authorize)) {}

PusherSocket::~PusherSocket() {
  if (watchdog_) watchdog_->invalidate();
}

std::optional<std::string> PusherSocket::socketId() const {
  std::lock_guard lock(mutex_);
  return socketId_;
}

std::optional<double> PusherSocket::activityTimeout() const {
  std::lock_guard lock(mutex_);
  return activityTimeout_;
}

void PusherSocket::setChannelCallback(const std::string& channel, ChannelHandler handler) {
  std::lock_guard lock(mutex_);
  channelCallbacks_.insert_or_assign(channel, std::move(handler));
}

void PusherSocket::removeChannelCallback(const std::string& channel) {
  std::lock_guard lock(mutex_);
  channelCallbacks_.erase(channel);
}

PusherSocket::ChannelHandlers PusherSocket::channelCallbacks() const {
  std::lock_guard lock(mutex_);
  return channelCallbacks_;
}

PusherSocket::ChannelHandlers PusherSocket::channelSubscriptions() const {
  std::lock_guard lock(mutex_);
  return channelSubscriptions_;
}

void PusherSocket::forceReconnect() {
  isReconnecting_ = true;
  if (socket_ && socket_->isConnected()) socket_->disconnect();
  if (!isConnected_) {
    std::lock_guard lock(mutex_);
    if (!channelCallbacks_.empty()) channelSubscriptions_ = std::exchange(channelCallbacks_, {});
  }
  if (socket_) socket_->connect();
  setupObservers();
  scheduleWatchdog();
}

void PusherSocket::scheduleWatchdog() {
  // One watchdog at a time: a new attempt restarts the period.
  if (watchdog_) watchdog_->invalidate();
  watchdog_ = platform::dispatch::Timer::once(connectionTimeout, [weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self || !self->isReconnecting_ || self->isConnected_) return;
    Console::print("Connection timeout after 15 seconds. Forcing reconnect.");
    self->forceReconnect();
  });
}

void PusherSocket::setupObservers() {
  if (!observers_.empty() || !socket_) return;
  const std::weak_ptr<PusherSocket> weak = weak_from_this();
  socket_->on(connectionEstablishedEvent, [weak](const json::Object& payload) {
    if (auto self = weak.lock()) self->handleConnectionEstablished(payload);
  });
  // Without an answer the service drops the connection as idle.
  socket_->on(pingEvent, [weak](const json::Object&) {
    if (auto self = weak.lock()) self->answerPing();
  });
  auto main = platform::dispatch::Queue::main();
  observers_.insert(socket_->isConnectedCombine.publisher().receiveOn(main).sink([weak](const bool& connected) {
    auto self = weak.lock();
    if (self && !connected && self->isConnected_ && !self->isReconnecting_) self->disconnect();
  }));
  connectionStateObserver_.cancel();
  connectionStateObserver_ = socket_->socketStatePublisher.publisher().receiveOn(main).sink([weak](const SocketState& state) {
    if (auto self = weak.lock()) self->handleSocketState(state);
  });
}

void PusherSocket::answerPing() {
  if (socket_) socket_->emit(pongEvent, json::Object(json::Object::Dictionary{}));
}

void PusherSocket::handleConnectionEstablished(const json::Object& payload) {
  auto established = decodeConnectionEstablished(payload);
  if (!established) return;
  isConnected_ = true;
  isConnectedCombine.send(true);
  isReconnecting_ = false;
  ChannelHandlers parked;
  {
    std::lock_guard lock(mutex_);
    socketId_ = established->socketId;
    activityTimeout_ = established->activityTimeout;
    parked = std::exchange(channelSubscriptions_, {});
    for (const auto& [channel, handler] : parked) channelCallbacks_.insert_or_assign(channel, handler);
  }
  resubscribe(parked, established->socketId);
  connectionEstablished.send(*established);
  observeChannelMessages();
}

void PusherSocket::resubscribe(const ChannelHandlers& parked, const std::optional<std::string>& socketId) {
  if (!socketId || !authorize_) return;
  for (const auto& [channel, handler] : parked) {
    authorize_(*socketId, channel)
        .then([socket = socket_, channel = channel](const std::string& signature) {
          if (!socket || !socket->isConnected()) return;
          socket->emit(subscribeEvent,
                       json::Object(json::Object::Dictionary{{"auth", signature}, {"channel", channel}}));
        })
        .catchError([channel = channel](const Error& error) {
          Console::print("Failed to resubscribe to channel " + channel + ": " + error.description());
        });
  }
}

void PusherSocket::observeChannelMessages() {
  observers_.clear();
  if (!socket_) return;
  // The socket service sends on the main queue already; taking each frame
  // there and then spares a second trip through the queue per event.
  const std::weak_ptr<PusherSocket> weak = weak_from_this();
  observers_.insert(socket_->onText.sink([weak](const std::string& text) {
    auto self = weak.lock();
    if (!self) return;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    self->handleChannelMessage(std::span<const std::uint8_t>(bytes, text.size()));
  }));
  observers_.insert(socket_->onBinary.sink([weak](const websocket::Data& data) {
    if (auto self = weak.lock()) self->handleChannelMessage(data);
  }));
}

void PusherSocket::handleChannelMessage(std::span<const std::uint8_t> bytes) {
  auto envelope = SocketEnvelope::parse(bytes);
  if (!envelope) return;
  const auto* event = envelope->text("event");
  const auto* channel = envelope->text("channel");
  if (!event || !channel) return;
  ChannelHandler handler;
  {
    std::lock_guard lock(mutex_);
    auto found = channelCallbacks_.find(*channel);
    if (found == channelCallbacks_.end()) return;
    handler = found->second;
  }
  if (!handler) return;
  auto data = channelData(*envelope);
  handler(ChannelEvent{*event, std::move(data), *channel});
}

void PusherSocket::handleSocketState(const SocketState& state) {
  const auto& flag = PusherConnectionStatus::connectedToPusher();
  switch (state.state) {
    case SocketState::Case::connected:
      if (!flag.value() && isConnected_) {
        Console::print("PusherSocket: Socket connected. Updating Session.connectedToPusher to true.");
        flag.send(true);
      }
      break;
    case SocketState::Case::disconnected:
    case SocketState::Case::error:
      if (flag.value()) {
        Console::print("PusherSocket: Socket disconnected or error. Updating Session.connectedToPusher to false.");
        flag.send(false);
      }
      // States arrive a turn late (a new subscription first replays the
      // current one): only a socket that is still down counts as lost.
      if (isConnected_ && socket_ && isDown(socket_->socketStatePublisher.value())) connectionLost();
      break;
    case SocketState::Case::connecting:
    case SocketState::Case::disconnecting: break;
  }
}

void PusherSocket::connectionLost() {
  // The channel is down whatever the socket service still believes: say so,
  // and let the watchdog bring it back if the service's own retry does not.
  isConnected_ = false;
  isConnectedCombine.send(false);
  isReconnecting_ = true;
  scheduleWatchdog();
}

void PusherSocket::disconnect() {
  observers_.clear();
  connectionStateObserver_.cancel();
  if (watchdog_) watchdog_->invalidate();
  unsubscribeAll();
  if (socket_) socket_->disconnect();
  isConnected_ = false;
  isConnectedCombine.send(false);
  std::lock_guard lock(mutex_);
  socketId_.reset();
  activityTimeout_.reset();
}

void PusherSocket::unsubscribeAll() {
  ChannelHandlers live;
  {
    std::lock_guard lock(mutex_);
    live = channelCallbacks_;
  }
  for (const auto& [channel, handler] : live) {
    if (socket_) socket_->emit(unsubscribeEvent, json::Object(json::Object::Dictionary{{"channel", channel}}));
    removeChannelCallback(channel);
  }
}

}  // namespace talvik
