/*
 * Keeps one realtime connection and the channel subscriptions that live on it. reconnect() opens
 * the socket and starts a watchdog; the service's greeting brings a socket id, under which each
 * channel is authorized, requested and confirmed. After a loss the kept subscriptions are
 * requested again under the next id, while disconnect() drops them. lifecycleMutex_ orders
 * opening, closing and observer changes, and mutex_ guards the id and the channel maps. Where both
 * are needed lifecycleMutex_ is taken first, and handlers, promises and timers are called with
 * mutex_ released.
 */
#include "Talvik/api/PusherSocket.hpp"

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/PusherConnectionStatus.hpp"
#include "Talvik/core/Config.hpp"
#include "Talvik/core/LogConstants.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "json/JSONSerialization.hpp"
#include "platform/coding/Description.hpp"
#include "platform/foundation/Console.hpp"

namespace talvik {

namespace {

using platform::Console;

const char* const connectionEstablishedEvent = "pusher:connection_established";
const char* const pingEvent = "pusher:ping";
const char* const pongEvent = "pusher:pong";
const char* const subscribeEvent = "pusher:subscribe";
const char* const subscriptionSucceededEvent = "pusher_internal:subscription_succeeded";
const char* const unsubscribeEvent = "pusher:unsubscribe";

std::optional<PusherConnectionEstablishedDTO> decodeConnectionEstablished(const json::Object& payload) {
  Data data;
  try {
    // Thrown only to reach the catch below, so a payload that is no object ends like one that
    // cannot be serialized.
    if (!payload.dictionary()) throw json::JSONSerializationError("no object");
    data = json::JSONSerialization::data(payload);
  } catch (const json::JSONSerializationError&) {
    Console::print("Error converting JSON to data");
    return std::nullopt;
  }
  return decodeJSON<PusherConnectionEstablishedDTO>(data);
}

// A request the backend refuses for good (a client error other than a time-out
// or throttling) is not worth repeating.
bool isWorthRetrying(const Error& error) {
  const auto* failure = error.as<TalvikSDKError>();
  if (!failure || failure->errorCase() != TalvikSDKError::Case::httpError) return true;
  const int status = failure->number();
  // 403 gives false and ends the attempts; 408, 429 and 503 give true. Errors without an HTTP
  // status have already returned true above.
  return status < 400 || status >= 500 || status == 408 || status == 429;
}

bool isDown(const SocketState& state) {
  return state.state == SocketState::Case::disconnected || state.state == SocketState::Case::error;
}

}  // namespace

// One channel's subscription on one connection.
struct PusherSocket::Subscription {
  // The connection this entry was made for. Comparing it with socketId_ exposes entries and
  // answers left over from an earlier connection.
  std::string socketId;
  ChannelHandler handler;
  Promise<> confirmed;
  bool succeeded = false;
  // Failed authorizations so far, which set the next delay; a missed confirmation deadline does
  // not count.
  int failures = 0;
  // The next retry, or the deadline of the request in flight.
  std::shared_ptr<platform::dispatch::Timer> timer;
};

const platform::log::Logger& PusherSocket::logger() { return LogConstants::defaultLogger(); }

PusherSocket::Endpoint PusherSocket::endpoint(const std::string& key, const std::string& cluster) {
  const std::string path = "/app/" + key + "?protocol=7";
  // A configured base replaces the cluster host altogether. It is joined to a path that starts
  // with a slash, and the host is left empty when the base cannot be parsed.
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
      target.url,
      SocketService::HeaderFields{{"Host", target.host}, {"Connection", "Upgrade"}, {"Sec-WebSocket-Version", "13"}});
  return make(std::move(socket), std::move(authorize));
}

std::shared_ptr<PusherSocket> PusherSocket::make(const std::string& key, const std::string& cluster) {
  return make(key, cluster, &ChatAPI::authenticatePusher);
}

// Observers are not set up on construction because weak_from_this() is empty until a shared_ptr
// owns the object. Nothing connects here either; that starts with forceReconnect().
std::shared_ptr<PusherSocket> PusherSocket::make(std::shared_ptr<SocketService> socket, PusherAuthorizer authorize) {
  return std::shared_ptr<PusherSocket>(new PusherSocket(std::move(socket), std::move(authorize)));
}

PusherSocket::PusherSocket(std::shared_ptr<SocketService> socket, PusherAuthorizer authorize)
    : socket_(std::move(socket)), authorize_(std::move(authorize)) {}

PusherSocket::~PusherSocket() {
  if (watchdog_) watchdog_->invalidate();
  for (const auto& [channel, subscription] : subscriptions_) {
    if (subscription->timer) subscription->timer->invalidate();
  }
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

void PusherSocket::forceReconnect() { reconnect(std::nullopt); }

// forceReconnect() passes no round and goes ahead whatever the state. The watchdog passes the
// round it was scheduled with: if it was round 3 and disconnect() has since raised watchdogRound_
// to 4, the late call returns without touching anything.
void PusherSocket::reconnect(std::optional<std::uint64_t> expectedRound) {
  std::lock_guard lifecycle(lifecycleMutex_);
  if (expectedRound) {
    // A watchdog replaced or stopped while it fired leaves the newer state alone.
    if (*expectedRound != watchdogRound_ || closed_ || !isReconnecting_ || isConnected_) return;
    Console::print("Connection timeout after 15 seconds. Forcing reconnect.");
  }
  closed_ = false;
  isReconnecting_ = true;
  if (socket_ && socket_->isConnected()) socket_->disconnect();
  {
    std::lock_guard lock(mutex_);
    // Parks the live handlers until the next greeting subscribes them again. Without the test for
    // empty, a second attempt in a row would replace the parked handlers with nothing.
    if (!isConnected_ && !channelCallbacks_.empty()) channelSubscriptions_ = std::exchange(channelCallbacks_, {});
    // The next connection gets an id of its own: nothing confirmed under this one counts there.
    socketId_.reset();
  }
  // Handlers first: the service's greeting can arrive before connect() returns.
  setupObserversLocked();
  if (socket_) socket_->connect();
  scheduleWatchdogLocked();
}

// The caller holds lifecycleMutex_, which guards both the timer and its round.
void PusherSocket::scheduleWatchdogLocked() {
  // One watchdog at a time: a new attempt restarts the period.
  if (watchdog_) watchdog_->invalidate();
  // Invalidating may come too late for a timer that is already firing, so the round lets
  // reconnect() recognise the outdated one.
  const auto round = ++watchdogRound_;
  watchdog_ = platform::dispatch::Timer::once(connectionTimeout, [weak = weak_from_this(), round] {
    if (auto self = weak.lock()) self->reconnect(round);
  });
}

void PusherSocket::setupObservers() {
  std::lock_guard lifecycle(lifecycleMutex_);
  setupObserversLocked();
}

void PusherSocket::setupObserversLocked() {
  // After a greeting the frame observer keeps observers_ filled, so a reconnect reuses the
  // handlers already registered on the socket. disconnect() empties it, and the next attempt
  // registers again.
  if (!observers_.empty() || !socket_) return;
  const std::weak_ptr<PusherSocket> weak = weak_from_this();
  socket_->on(connectionEstablishedEvent, [weak](const json::Object& payload) {
    if (auto self = weak.lock()) self->handleConnectionEstablished(payload);
  });
  socket_->on(subscriptionSucceededEvent, [weak](const json::Object& payload) {
    if (auto self = weak.lock()) self->handleSubscriptionSucceeded(payload);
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
  // Held apart from observers_ because observeChannelMessages() clears that set, while socket
  // states must still be heard for as long as the connection is wanted.
  connectionStateObserver_.cancel();
  connectionStateObserver_ =
      socket_->socketStatePublisher.publisher().receiveOn(main).sink([weak](const SocketState& state) {
        if (auto self = weak.lock()) self->handleSocketState(state);
      });
}

void PusherSocket::answerPing() {
  if (socket_) socket_->emit(pongEvent, json::Object(json::Object::Dictionary{}));
}

// Runs for each greeting, the first one and those after a reconnect. The steps are ordered: the
// new id must be stored before resubscribe(), as subscribe() rejects without one, and listeners of
// connectionEstablished are told only after the known channels have been requested.
void PusherSocket::handleConnectionEstablished(const json::Object& payload) {
  auto established = decodeConnectionEstablished(payload);
  // An unreadable greeting changes no state, so a pending watchdog still finds the attempt
  // unfinished and tries again.
  if (!established) return;
  // The watchdog is not stopped here; when it fires, reconnect() sees this flag and returns.
  isConnected_ = true;
  isConnectedCombine.send(true);
  isReconnecting_ = false;
  ChannelHandlers channels;
  {
    std::lock_guard lock(mutex_);
    socketId_ = established->socketId;
    activityTimeout_ = established->activityTimeout;
    // The channels of the last connection come back by themselves, as do parked ones.
    for (const auto& [channel, subscription] : subscriptions_)
      channels.insert_or_assign(channel, subscription->handler);
    // Parked handlers are entered after those of the old subscriptions and so win for the same
    // channel. They also go straight into channelCallbacks_, ahead of the confirmation that other
    // handlers wait for.
    auto parked = std::exchange(channelSubscriptions_, {});
    for (const auto& [channel, handler] : parked) {
      channelCallbacks_.insert_or_assign(channel, handler);
      channels.insert_or_assign(channel, handler);
    }
  }
  resubscribe(channels);
  connectionEstablished.send(*established);
  observeChannelMessages();
}

void PusherSocket::resubscribe(const ChannelHandlers& channels) {
  // The returned promises can be dropped: a caller still waiting from the last connection holds a
  // promise that subscribe() carries over.
  for (const auto& [channel, handler] : channels) subscribe(channel, handler);
}

// Starts a channel's subscription under the current socket id, or joins the one already there. The
// promise is fulfilled by handleSubscriptionSucceeded() and rejected by subscriptionFailed() when
// the backend refuses for good. Before the greeting the call is rejected at once and the handler
// is not kept.
Promise<> PusherSocket::subscribe(const std::string& channel, ChannelHandler handler) {
  std::string socketId;
  Promise<> confirmed;
  std::shared_ptr<platform::dispatch::Timer> replacedTimer;
  {
    std::lock_guard lock(mutex_);
    if (!socketId_ || !authorize_) {
      return Promise<>::rejected(TalvikSDKError::generic("the realtime connection is not established"));
    }
    // A new channel gets an empty pointer here, which is filled before the lock is released; the
    // other methods dereference entries without a null test and rely on that.
    auto& entry = subscriptions_[channel];
    if (entry && entry->socketId == *socketId_) {
      // Once per connection: this call joins the subscription under way.
      entry->handler = std::move(handler);
      // A confirmed channel switches to the new handler at once, since no further confirmation
      // will come to install it.
      if (entry->succeeded) channelCallbacks_.insert_or_assign(channel, entry->handler);
      return entry->confirmed;
    }
    auto next = std::make_shared<Subscription>();
    next->socketId = *socketId_;
    next->handler = std::move(handler);
    if (entry) {
      replacedTimer = std::move(entry->timer);
      // Whoever waited for the last connection's subscription hears of this one.
      if (!entry->succeeded) next->confirmed = entry->confirmed;
    }
    entry = next;
    socketId = next->socketId;
    confirmed = next->confirmed;
  }
  if (replacedTimer) replacedTimer->invalidate();
  requestSubscription(channel, socketId);
  return confirmed;
}

bool PusherSocket::isSubscribed(const std::string& channel) const {
  std::lock_guard lock(mutex_);
  auto found = subscriptions_.find(channel);
  // Comparing with the optional id gives false when there is none, so an entry confirmed earlier
  // stops counting as soon as reconnect() clears the id.
  return found != subscriptions_.end() && found->second->succeeded && found->second->socketId == socketId_;
}

// The caller holds mutex_ and may use the pointer only while holding it. Null means the question
// belongs to another connection: a signature requested under id 1.1 finds nothing once socketId_
// is 2.2.
PusherSocket::Subscription* PusherSocket::currentSubscription(const std::string& channel, const std::string& socketId) {
  auto found = subscriptions_.find(channel);
  if (found == subscriptions_.end() || found->second->socketId != socketId || socketId_ != socketId) return nullptr;
  return found->second.get();
}

void PusherSocket::requestSubscription(const std::string& channel, const std::string& socketId) {
  const std::weak_ptr<PusherSocket> weak = weak_from_this();
  // The signature is asked for this socket id and channel together, so both travel with the
  // callbacks and are checked again when the answer arrives.
  authorize_(socketId, channel)
      .then([weak, channel, socketId](const std::string& signature) {
        if (auto self = weak.lock()) self->sendSubscribeRequest(channel, socketId, signature);
      })
      .catchError([weak, channel, socketId](const Error& error) {
        Console::print("Failed to resubscribe to channel " + channel + ": " + error.description());
        if (auto self = weak.lock()) self->subscriptionFailed(channel, socketId, error);
      });
}

void PusherSocket::sendSubscribeRequest(const std::string& channel, const std::string& socketId,
                                        const std::string& signature) {
  {
    std::lock_guard lock(mutex_);
    auto* entry = currentSubscription(channel, socketId);
    if (!entry || entry->succeeded) return;
  }
  // A connection that went meanwhile is left alone: the next one subscribes anew.
  if (!socket_ || !socket_->isConnected()) return;
  socket_->emit(subscribeEvent, json::Object(json::Object::Dictionary{{"auth", signature}, {"channel", channel}}));
  // The same timer serves as the deadline for the confirmation. If none comes in time, the channel
  // starts over with a fresh authorization.
  retrySubscription(channel, socketId, subscribeTimeout);
}

void PusherSocket::subscriptionFailed(const std::string& channel, const std::string& socketId, const Error& error) {
  double delay = 0;
  std::shared_ptr<Subscription> refused;
  {
    std::lock_guard lock(mutex_);
    auto* entry = currentSubscription(channel, socketId);
    if (!entry || entry->succeeded) return;
    if (!isWorthRetrying(error)) {
      // This copy keeps the entry alive past the erase, so its timer and promise can be dealt with
      // after the lock is released.
      refused = subscriptions_[channel];
      subscriptions_.erase(channel);
    } else {
      // The delay doubles with each failure: 0 failures give 1 times subscribeRetryDelay, 3 give 8
      // times, and from 5 on it stays at 32 times, in each case no more than
      // subscribeRetryLongest.
      delay =
          std::min(subscribeRetryDelay * static_cast<double>(1 << std::min(entry->failures, 5)), subscribeRetryLongest);
      ++entry->failures;
    }
  }
  if (refused) {
    if (refused->timer) refused->timer->invalidate();
    refused->confirmed.reject(error);
    return;
  }
  Console::print("Retrying the subscription to channel " + channel + " in " + platform::coding::describeNumber(delay) +
                 " seconds...");
  retrySubscription(channel, socketId, delay);
}

// Gives the channel's entry a new one-shot timer in place of its old one, so at most one is stored
// per entry. It serves both as the pause after a failure and as the deadline of a sent request.
void PusherSocket::retrySubscription(const std::string& channel, const std::string& socketId, double delay) {
  const std::weak_ptr<PusherSocket> weak = weak_from_this();
  auto timer = platform::dispatch::Timer::once(delay, [weak, channel, socketId] {
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard lock(self->mutex_);
      auto* entry = self->currentSubscription(channel, socketId);
      if (!entry || entry->succeeded) return;
    }
    // With the socket down no further timer is set; the next greeting requests the channel again.
    if (self->socket_ && self->socket_->isConnected()) self->requestSubscription(channel, socketId);
  });
  std::shared_ptr<platform::dispatch::Timer> previous;
  {
    std::lock_guard lock(mutex_);
    auto* entry = currentSubscription(channel, socketId);
    if (entry && !entry->succeeded) {
      previous = std::exchange(entry->timer, timer);
    } else {
      // The entry was confirmed or replaced meanwhile, so the timer just made is itself the one to
      // invalidate below.
      previous = timer;
    }
  }
  if (previous) previous->invalidate();
}

void PusherSocket::handleSubscriptionSucceeded(const json::Object& payload) {
  const auto* members = payload.dictionary();
  auto named = members ? members->find("channel") : json::Object::Dictionary::const_iterator{};
  // The null test comes first because the iterator above is only a placeholder when the payload is
  // no object.
  if (!members || named == members->end() || !named->second.string()) return;
  const std::string channel = *named->second.string();
  Promise<> confirmed;
  std::shared_ptr<platform::dispatch::Timer> timer;
  {
    std::lock_guard lock(mutex_);
    if (!socketId_) return;
    auto* entry = currentSubscription(channel, *socketId_);
    // A repeated confirmation, or one for a connection that is gone.
    if (!entry || entry->succeeded) return;
    // Set under the same lock as the callback below, so isSubscribed() and message delivery change
    // together.
    entry->succeeded = true;
    timer = std::exchange(entry->timer, nullptr);
    channelCallbacks_.insert_or_assign(channel, entry->handler);
    confirmed = entry->confirmed;
  }
  if (timer) timer->invalidate();
  // Comes before the promise is fulfilled, so code waiting for the last open channel already finds
  // the process-wide flag raised.
  reportConnectedIfReady();
  confirmed.fulfill();
}

void PusherSocket::reportConnectedIfReady() {
  if (!isConnected_ || !socket_ || !socket_->isConnected()) return;
  {
    std::lock_guard lock(mutex_);
    if (!socketId_) return;
    // One open channel holds the report back: with A confirmed and B pending this returns, and B's
    // confirmation calls it again. An empty map passes.
    for (const auto& [channel, subscription] : subscriptions_) {
      if (!subscription->succeeded || subscription->socketId != *socketId_) return;
    }
  }
  const auto& flag = PusherConnectionStatus::connectedToPusher();
  if (flag.value()) return;
  Console::print("PusherSocket: Socket connected. Updating Session.connectedToPusher to true.");
  flag.send(true);
}

void PusherSocket::observeChannelMessages() {
  std::lock_guard lifecycle(lifecycleMutex_);
  // Replaces the observer set up before the greeting with the frame observer. Handlers given to
  // socket_->on() are not stored here and stay registered.
  observers_.clear();
  if (!socket_) return;
  // The socket service sends on the main queue already and has read the
  // frame for its own handlers: take it there and then, as it stands.
  const std::weak_ptr<PusherSocket> weak = weak_from_this();
  observers_.insert(socket_->onFrame.sink([weak](const RealtimeFrame& frame) {
    if (auto self = weak.lock()) self->handleChannelFrame(frame);
  }));
}

void PusherSocket::handleChannelMessage(std::span<const std::uint8_t> bytes) {
  if (auto frame = RealtimeFrame::read(bytes)) handleChannelFrame(*frame);
}

void PusherSocket::handleChannelFrame(const RealtimeFrame& frame) {
  const auto* event = frame.event();
  const auto* channel = frame.channel();
  if (!event || !channel) return;
  ChannelHandler handler;
  {
    std::lock_guard lock(mutex_);
    auto found = channelCallbacks_.find(*channel);
    if (found == channelCallbacks_.end()) return;
    // Copied so that it runs without the lock; a handler may then call subscribe() or
    // removeChannelCallback(), which take mutex_ themselves.
    handler = found->second;
  }
  // Calling an empty std::function would throw.
  if (!handler) return;
  handler(ChannelEvent{*event, frame.channelData(), *channel});
}

void PusherSocket::reportDisconnected() {
  const auto& flag = PusherConnectionStatus::connectedToPusher();
  if (!flag.value()) return;
  Console::print("PusherSocket: Socket disconnected or error. Updating Session.connectedToPusher to false.");
  flag.send(false);
}

void PusherSocket::handleSocketState(const SocketState& state) {
  switch (state.state) {
    case SocketState::Case::connected:
      // Not before every channel is subscribed again.
      reportConnectedIfReady();
      break;
    case SocketState::Case::disconnected:
    case SocketState::Case::error:
      reportDisconnected();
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
  // Needed for the watchdog below: reconnect() ignores a timer's call unless this is true and
  // isConnected_ is false. The subscriptions are kept, so the next greeting can request them
  // again.
  isReconnecting_ = true;
  std::lock_guard lifecycle(lifecycleMutex_);
  // disconnect() sets closed_ under the same lock, so a loss reported late does not reopen a
  // connection that was closed on purpose.
  if (!closed_) scheduleWatchdogLocked();
}

void PusherSocket::disconnect() {
  bool wasConnected = false;
  {
    std::lock_guard lifecycle(lifecycleMutex_);
    closed_ = true;
    // Outdates a watchdog that has already fired and is waiting for lifecycleMutex_.
    ++watchdogRound_;
    observers_.clear();
    connectionStateObserver_.cancel();
    if (auto watchdog = std::exchange(watchdog_, nullptr)) watchdog->invalidate();
    // Has to come before the socket is closed, as the unsubscribe messages still travel over it.
    unsubscribeAll();
    if (socket_) socket_->disconnect();
    wasConnected = isConnected_.exchange(false);
  }
  isConnectedCombine.send(false);
  // The state observer is gone, so this close is never heard as a state.
  if (wasConnected) reportDisconnected();
  std::map<std::string, std::shared_ptr<Subscription>> ended;
  {
    std::lock_guard lock(mutex_);
    socketId_.reset();
    activityTimeout_.reset();
    // Unlike connectionLost(), this drops the entries. They are moved out so that their timers are
    // invalidated after the lock is released.
    ended = std::exchange(subscriptions_, {});
  }
  for (const auto& [channel, subscription] : ended) {
    if (subscription->timer) subscription->timer->invalidate();
  }
}

void PusherSocket::unsubscribeAll() {
  ChannelHandlers live;
  {
    std::lock_guard lock(mutex_);
    // Works on a copy, because removeChannelCallback() takes mutex_ and erases from the map during
    // the loop.
    live = channelCallbacks_;
  }
  for (const auto& [channel, handler] : live) {
    if (socket_) socket_->emit(unsubscribeEvent, json::Object(json::Object::Dictionary{{"channel", channel}}));
    removeChannelCallback(channel);
  }
}

}  // namespace talvik
