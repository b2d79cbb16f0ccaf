#include "Talvik/client/ChatConnector.hpp"

#include <algorithm>
#include <cstdio>

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/SocketService.hpp"
#include "Talvik/client/AppStateObserver.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/core/DecodedJWT.hpp"
#include "Talvik/core/KeychainService.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/MainQueueStep.hpp"
#include "Talvik/core/SentryHelper.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "platform/dispatch/Queue.hpp"

namespace talvik {

namespace {

const char* const channelPrefix = "private-chatbubble-";
constexpr double handoverRefetchDelay = 2.0;    // seconds
constexpr double reconnectFollowTime = 10.0;    // seconds the reconnect is followed
constexpr double handoverReconnectDelay = 0.3;  // seconds between disconnect and reconnect

void log(const std::string& line, LogType type = LogType::debug) { LogHelper::log<ChatConnector>({line}, type); }
void logDefault(const std::string& line) { log(line, LogType::default_); }

bool isInHandover(const SessionState& session) {
  auto state = session.handoverState.value().state;
  return state == HandoverState::requested || state == HandoverState::started;
}

TalvikSDKError selfNotAvailable() {
  auto error = TalvikSDKError::generic("self not available");
  SentryHelper::reportError(error);
  return error;
}

// The backend refuses a chat's channel with 401 when the user's token must be
// renewed, and also once it no longer knows the chat.
bool isUnauthorized(const Error& error) {
  const auto* failure = error.as<TalvikSDKError>();
  return failure && failure->errorCase() == TalvikSDKError::Case::httpError && failure->number() == 401;
}

std::string formatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

}  // namespace

std::shared_ptr<ChatConnector> ChatConnector::make(CoreSDKConfig identity, std::shared_ptr<ChatEventHandler> events,
                                                   std::shared_ptr<ClientStateStore> clientState,
                                                   std::shared_ptr<SessionState> sessionState) {
  return std::make_shared<ChatConnector>(std::move(identity), std::move(events), std::move(clientState),
                                         std::move(sessionState));
}

ChatConnector::ChatConnector(CoreSDKConfig identity, std::shared_ptr<ChatEventHandler> events,
                             std::shared_ptr<ClientStateStore> clientState, std::shared_ptr<SessionState> sessionState)
    : identity_(std::move(identity)),
      events_(std::move(events)),
      clientState_(std::move(clientState)),
      state_(std::move(sessionState)) {}

bool ChatConnector::isLive(const std::weak_ptr<ChatConnector>& connector) {
  auto self = connector.lock();
  return self && !self->isStopped();
}

Error ChatConnector::stoppedError() { return TalvikSDKError::generic("client stopped"); }

Error ChatConnector::socketLetGoError() {
  return TalvikSDKError::generic("the realtime connection was closed before it was ready");
}

Error ChatConnector::overtakenError() {
  return TalvikSDKError::generic("the connect was overtaken: its chat ended or another connect replaced it");
}

Error ChatConnector::realtimeNotReadyError() {
  return TalvikSDKError::generic("the realtime connection was not ready within " +
                                 formatSeconds(realtimeReadyTimeout) + " s");
}

ChatConnector::Attempt ChatConnector::beginAttempt(const Promise<>& outcome) {
  std::optional<Promise<>> overtaken;
  Attempt attempt = 0;
  {
    std::lock_guard lock(attemptMutex_);
    attempt = ++attempt_;
    overtaken = std::exchange(attemptOutcome_, outcome);
  }
  state_->connectionState.send(ChatConnectionState::connecting);
  if (overtaken) overtaken->reject(overtakenError());
  return attempt;
}

void ChatConnector::overtakeAttempt() {
  std::optional<Promise<>> overtaken;
  {
    std::lock_guard lock(attemptMutex_);
    ++attempt_;
    overtaken = std::exchange(attemptOutcome_, std::nullopt);
  }
  // Settled already when it connected or failed; then this changes nothing.
  if (overtaken) overtaken->reject(isStopped() ? stoppedError() : overtakenError());
}

bool ChatConnector::whileCurrent(Attempt attempt, const std::function<void()>& change) {
  // No lock is held while the change tells the host: a subscriber may wait for
  // the main thread, where an end or a connect overtakes attempts.
  if (isStopped() || attempt_.load() != attempt) return false;
  change();
  return true;
}

void ChatConnector::dropRealtime() {
  // First: a socket that connectSocket installs after this is refused.
  overtakeAttempt();
  std::shared_ptr<PusherSocket> socket;
  platform::reactive::CancellableSet released;
  std::optional<Promise<>> waiting;
  std::optional<Promise<>> waitingForSettings;
  {
    std::lock_guard lock(mutex_);
    socket = std::exchange(pusherSocket_, nullptr);
    socketToken_.reset();
    released = std::exchange(socketObservers_, {});
    waiting = std::exchange(socketConnect_, std::nullopt);
    state_->reconnectingAfterDrop.store(false);
    ++channelRetry_;
    channelRetryAttempts_.store(0);
    waitingForSettings = std::exchange(waitingConnect_, std::nullopt);
    settingsLoadedCancellable_.cancel();
    reconnectObserver_.cancel();
  }
  released.clear();
  if (waiting) waiting->reject(isStopped() ? stoppedError() : socketLetGoError());
  if (waitingForSettings) waitingForSettings->reject(isStopped() ? stoppedError() : overtakenError());
  if (socket) socket->disconnect();
}

void ChatConnector::stop() {
  stopped_.store(true);
  std::optional<Promise<>> waiting;
  {
    std::lock_guard lock(mutex_);
    waiting = std::exchange(waitingConnect_, std::nullopt);
  }
  // The caller of a connect that waited for the settings learns it ended.
  if (waiting) waiting->reject(stoppedError());
  const bool hadSocket = pusherSocket() != nullptr;
  dropRealtime();
  {
    std::lock_guard lock(mutex_);
    socketObservers_.clear();
    appStateObserver_ = nullptr;
  }
  // A manual close is not reported by the socket, and the flag outlives this client.
  if (hadSocket && state_->connectedToPusher.value()) state_->connectedToPusher.send(false);
  // The regular fetch and the connection monitor serve this client's chat,
  // and a stopped client sends no state that would end them.
  state_->stopConversationTimers();
}

Promise<> ChatConnector::connect(std::optional<std::string> languageCode, std::optional<std::string> triggerDialogueId,
                                 std::optional<bool> includeGreeting, std::optional<bool> shouldGreet) {
  Promise<> result;
  auto state = state_->connectionState.value();
  if (state == ChatConnectionState::connecting) {
    log("⏳ Connection is already in progress.");
    result.reject(TalvikSDKError::connectionIsInProgress());
    return result;
  }
  if (state == ChatConnectionState::conversationEnded) {
    state_->connectionState.send(ChatConnectionState::disconnected);
  }
  if (state == ChatConnectionState::connected) {
    result.fulfill();
    return result;
  }
  if (state_->settingsLoaded.value()) {
    performConnect(languageCode, triggerDialogueId, includeGreeting, shouldGreet).pipe(result);
    return result;
  }
  log("⏳ Waiting for settings to load...");
  std::weak_ptr<ChatConnector> weak = shared_from_this();
  auto subscription =
      state_->settingsLoaded.publisher()
          .receiveOn(platform::dispatch::Queue::main())
          .sink([weak, result, languageCode, triggerDialogueId, includeGreeting, shouldGreet](const bool& loaded) {
            auto self = weak.lock();
            if (!loaded || !self) return;
            log("⏳ Settings loaded");
            std::optional<Promise<>> waiting;
            {
              std::lock_guard lock(self->mutex_);
              self->settingsLoadedCancellable_.cancel();
              waiting = std::exchange(self->waitingConnect_, std::nullopt);
            }
            auto connected = self->performConnect(languageCode, triggerDialogueId, includeGreeting, shouldGreet);
            connected.pipe(result);
          });
  std::optional<Promise<>> replaced;
  {
    std::lock_guard lock(mutex_);
    settingsLoadedCancellable_ = std::move(subscription);
    replaced = std::exchange(waitingConnect_, result);
  }
  // The earlier caller learns how the connect that took its place ended.
  if (replaced) result.pipe(*replaced);
  return result;
}

Promise<> ChatConnector::performConnect(std::optional<std::string> languageCode,
                                        std::optional<std::string> triggerDialogueId,
                                        std::optional<bool> includeGreeting, std::optional<bool> shouldGreet) {
  Promise<> result;
  if (isStopped()) {
    result.reject(stoppedError());
    return result;
  }
  const auto attempt = beginAttempt(result);
  std::weak_ptr<ChatConnector> weak = shared_from_this();
  // Only the attempt under way reports its failure: what overtook it reports for itself.
  auto failConnecting = [weak, result, attempt, state = state_](const Error& error) {
    if (auto self = weak.lock()) {
      self->whileCurrent(attempt, [&state] { state->connectionState.send(ChatConnectionState::failed); });
    }
    result.reject(error);
  };
  openConversation(attempt, std::move(languageCode), std::move(triggerDialogueId), includeGreeting.value_or(true),
                   shouldGreet)
      .whenFulfilled(promisesQueue(),
                     [weak, result, attempt, failConnecting](const ConnectionDTO& answer) {
                       auto self = weak.lock();
                       if (!self) return failConnecting(selfNotAvailable());
                       if (self->isStopped()) return result.reject(stoppedError());
                       self->openRealtime(attempt, answer)
                           .whenFulfilled(promisesQueue(), [result](const Void&) { result.fulfill(); })
                           .whenRejected(promisesQueue(), [result](const Error& error) { result.reject(error); });
                     })
      .whenRejected(promisesQueue(), failConnecting);
  return result;
}

Promise<ConnectionDTO> ChatConnector::openConversation(Attempt attempt, std::optional<std::string> languageCode,
                                                       std::optional<std::string> triggerDialogueId,
                                                       bool includeGreeting, std::optional<bool> shouldGreet) {
  Promise<ConnectionDTO> result;
  if (state_->hasConnection.value()) {
    if (auto held = clientState_->with([](ClientState& s) { return s.connectionResponse; })) {
      result.fulfill(*held);
    } else {
      result.reject(TalvikSDKError::generic("Connection response not available"));
    }
    return result;
  }
  log("⏳ Connecting to Talvik Chat API...");
  auto code = languageCode.value_or("en");
  state_->setLanguageCode(code);
  std::weak_ptr<ChatConnector> weak = shared_from_this();
  ChatAPI::connect(code, std::move(triggerDialogueId), includeGreeting, shouldGreet)
      .whenFulfilled(promisesQueue(),
                     [weak, attempt, result](const ConnectionDTO& answer) {
                       if (!isLive(weak)) return result.reject(stoppedError());
                       auto self = weak.lock();
                       const bool applied = self->whileCurrent(attempt, [&self, &answer] {
                         self->clientState_->with([&answer](ClientState& s) { s.connectionResponse = answer; });
                         self->handleConnectionResponse(answer);
                       });
                       if (!applied) {
                         log("Dropped the answer to a connect that was overtaken: its chat ended or another "
                             "connect replaced it");
                         return result.reject(overtakenError());
                       }
                       result.fulfill(answer);
                     })
      .whenRejected(promisesQueue(), [result](const Error& error) { result.reject(error); });
  return result;
}

void ChatConnector::handleConnectionResponse(const ConnectionDTO& answer) {
  clientState_->clearPendingTrigger();
  state_->setChatToken(answer.token);
  state_->setChatId(answer.chatID);
  clientState_->with([](ClientState& s) { s.newContext.reset(); });
  state_->bot.send(Bot{answer.botName, platform::URL::parse(answer.botAvatar.value_or("")), answer.botTypingDuration,
                       answer.botTypingIndicator});
  // A chat is open again: what is listed from now on is its own, and a later
  // connect (a retry after a drop) must keep it.
  state_->endedChatListed.store(false);
  state_->hasConnection.send(true);
  log("🟢 Connected to Talvik Chat API");
}

Promise<> ChatConnector::openRealtime(Attempt attempt, const ConnectionDTO& answer) {
  Promise<> result;
  std::weak_ptr<ChatConnector> weak = shared_from_this();
  connectSocket(answer.token, attempt)
      .whenFulfilled(promisesQueue(),
                     [weak, attempt, result](const Void&) {
                       auto self = weak.lock();
                       if (!self) return result.reject(selfNotAvailable());
                       if (self->isStopped()) return result.reject(stoppedError());
                       if (self->attempt_.load() != attempt) return result.reject(overtakenError());
                       self->finishConnect(attempt).pipe(result);
                     })
      .whenRejected(promisesQueue(), [weak, attempt, result, state = state_](const Error& error) {
        // Whatever let the socket go for the chat's end or a later connect
        // overtook the attempt and reports the state for itself.
        if (auto self = weak.lock()) {
          self->whileCurrent(attempt, [&state] { state->connectionState.send(ChatConnectionState::failed); });
        }
        result.reject(error);
      });
  return result;
}

Promise<> ChatConnector::connectSocket(const std::string& token, std::optional<Attempt> attempt) {
  Promise<> connected;
  if (isStopped()) {
    connected.reject(stoppedError());
    return connected;
  }
  const bool servesToken = [&] {
    std::lock_guard lock(mutex_);
    return socketToken_ == token;
  }();
  // A socket serves only its own chat's channel.
  if (servesToken && state_->connectedToPusher.value() && realtimeIsConnected().value_or(false)) {
    connected.fulfill();
    return connected;
  }
  auto socket = PusherSocket::make(identity_.pusherKey, identity_.cluster);
  std::weak_ptr<ChatConnector> weak = shared_from_this();
  const std::weak_ptr<PusherSocket> weakSocket = socket;
  // Taken as it is published, on the main queue: the channel is asked for
  // before anything can count the new connection as ready.
  auto subscription = socket->connectionEstablished.publisher().sink(
      [weak, weakSocket, token, connected](const PusherConnectionEstablishedDTO& event) {
        auto self = weak.lock();
        auto greeted = weakSocket.lock();
        if (self && greeted) self->handleSocketConnected(greeted, event, token, connected);
      });
  // Only a change counts: the value at subscription is the new socket's "not yet".
  auto lost = socket->isConnectedCombine.publisher().dropFirst().sink([weak, weakSocket](const bool& up) {
    auto self = weak.lock();
    auto lostSocket = weakSocket.lock();
    if (!up && self && lostSocket) self->realtimeLost(lostSocket);
  });
  std::shared_ptr<PusherSocket> previous;
  platform::reactive::CancellableSet released;
  std::optional<Promise<>> replaced;
  {
    std::lock_guard lock(mutex_);
    // Checked again under the lock: a stop between the two would leave this
    // socket open.
    if (isStopped()) {
      connected.reject(stoppedError());
      return connected;
    }
    // An attempt is overtaken before its socket is let go, so a socket
    // installed after that is refused here, and one installed before is let go.
    if (attempt && attempt_.load() != *attempt) {
      connected.reject(overtakenError());
      return connected;
    }
    previous = std::exchange(pusherSocket_, socket);
    socketToken_ = token;
    // The observations of the socket this one replaces go with it.
    released = std::exchange(socketObservers_, {});
    released.insert(std::move(reconnectObserver_));
    socketObservers_.insert(std::move(subscription));
    socketObservers_.insert(std::move(lost));
    replaced = std::exchange(socketConnect_, connected);
  }
  released.clear();
  if (replaced) replaced->reject(socketLetGoError());
  if (previous) previous->disconnect();
  socket->forceReconnect();
  // The socket retries on its own for ever; the connect that waits for it does not.
  if (attempt) {
    onMainWhileAlive(weak, realtimeReadyTimeout, [connected](ChatConnector& self) { self.realtimeNotReady(connected); });
  }
  return connected;
}

void ChatConnector::socketIsReady(const Promise<>& connected) {
  std::lock_guard lock(mutex_);
  if (socketConnect_ && *socketConnect_ == connected) socketConnect_.reset();
}

void ChatConnector::realtimeNotReady(const Promise<>& connected) {
  std::shared_ptr<PusherSocket> socket;
  platform::reactive::CancellableSet released;
  {
    std::lock_guard lock(mutex_);
    // Ready, refused or let go meanwhile: nothing waits for it any more.
    if (!socketConnect_ || !(*socketConnect_ == connected) || connected.state() != PromiseState::pending) return;
    socketConnect_.reset();
    socket = std::exchange(pusherSocket_, nullptr);
    socketToken_.reset();
    released = std::exchange(socketObservers_, {});
  }
  released.clear();
  log("The realtime connection was not ready within " + formatSeconds(realtimeReadyTimeout) +
          " s: the connect failed",
      LogType::error);
  connected.reject(realtimeNotReadyError());
  if (socket) socket->disconnect();
}

void ChatConnector::handleSocketConnected(const std::shared_ptr<PusherSocket>& socket,
                                          const PusherConnectionEstablishedDTO& event, const std::string& token,
                                          const Promise<>& connected) {
  // A greeting that was on its way when its socket was replaced or let go
  // speaks for a connection this chat no longer uses.
  if (!isCurrentSocket(socket)) return;
  LogHelper::log<ChatConnector>({"connected: " + event.socketId + " " + formatSeconds(event.activityTimeout)},
                                LogType::default_);
  joinChatChannel(socket, token, connected, false);
  auto observer = AppStateObserver::make();
  std::lock_guard lock(mutex_);
  appStateObserver_ = std::move(observer);
}

void ChatConnector::joinChatChannel(const std::shared_ptr<PusherSocket>& socket, const std::string& token,
                                    const Promise<>& connected, bool afterRenewal) {
  auto channel = channelPrefix + token;
  std::weak_ptr<ChatConnector> weak = shared_from_this();
  // The channel counts as connected once it is subscribed, not before: what
  // was published meanwhile is fetched then.
  subscribeToChannel(*socket, channel,
                     [weak](const PusherSocket::ChannelEvent& channelEvent) {
                       if (auto self = weak.lock()) self->events_->handleChannelEvent(channelEvent);
                     })
      .whenFulfilled(platform::dispatch::Queue::main(),
                     [weak, weakSocket = std::weak_ptr<PusherSocket>(socket), connected](const Void&) {
                       auto self = weak.lock();
                       if (!self || self->isStopped()) return connected.reject(stoppedError());
                       // Confirmed by a socket replaced since: its successor reports for itself.
                       if (!self->isCurrentSocket(weakSocket.lock())) return;
                       self->channelRetryAttempts_.store(0);
                       self->socketIsReady(connected);
                       self->state_->connectedToPusher.send(true);
                       self->realtimeBack();
                       self->events_->fetchLatestMessages();
                       connected.fulfill();
                     })
      .whenRejected(promisesQueue(), [weak, weakSocket = std::weak_ptr<PusherSocket>(socket), token, connected,
                                      afterRenewal](const Error& error) {
        auto self = weak.lock();
        if (!self) return connected.reject(error);
        self->channelRefused(error, weakSocket, token, connected, afterRenewal);
      });
}

bool ChatConnector::isCurrentSocket(const std::shared_ptr<PusherSocket>& socket) const {
  return socket && !isStopped() && pusherSocket() == socket;
}

void ChatConnector::realtimeLost(const std::shared_ptr<PusherSocket>& socket) {
  {
    // Checked and marked under the lock that letting the socket go takes, so
    // a stop in between cannot leave the mark behind.
    std::lock_guard lock(mutex_);
    // A socket this connector let go of (a replaced one, or the end of the chat) says nothing.
    if (isStopped() || !socket || pusherSocket_ != socket) return;
    if (state_->connectionState.value() != ChatConnectionState::connected) return;
    state_->reconnectingAfterDrop.store(true);
  }
  log("Realtime connection lost: the chat is disconnected until it is back", LogType::info);
  state_->connectionState.send(ChatConnectionState::disconnected);
}

void ChatConnector::realtimeBack() {
  // Only the chat the drop disconnected: a first connect reports itself once
  // the user is authenticated.
  if (state_->connectionState.value() != ChatConnectionState::disconnected || !state_->hasConnection.value()) {
    return;
  }
  log("Realtime connection is back", LogType::info);
  state_->reconnectingAfterDrop.store(false);
  state_->connectionState.send(ChatConnectionState::connected);
}

void ChatConnector::channelRefused(const Error& error, const std::weak_ptr<PusherSocket>& socket,
                                   const std::string& token, const Promise<>& connected, bool afterRenewal) {
  // A refusal that outlived its chat leaves the next one alone.
  if (isStopped() || !isUnauthorized(error) || state_->chatToken() != token) return connected.reject(error);
  // Refused on a socket replaced since: its successor asks for itself.
  if (!isCurrentSocket(socket.lock())) return;
  if (afterRenewal) {
    // A renewed token did not mend it: the backend no longer knows the chat.
    std::function<void()> handler;
    {
      std::lock_guard lock(mutex_);
      handler = chatForgotten_;
    }
    if (handler) handler();
    return connected.reject(error);
  }
  log("The chat's channel was refused: renewing the user's token before asking again", LogType::info);
  std::weak_ptr<ChatConnector> weak = shared_from_this();
  renewUserToken()
      .whenFulfilled(promisesQueue(),
                     [weak, socket, token, connected](const Void&) {
                       auto self = weak.lock();
                       if (!self || self->isStopped()) return connected.reject(stoppedError());
                       if (self->state_->chatToken() != token) {
                         return connected.reject(TalvikSDKError::generic("the chat ended"));
                       }
                       auto current = socket.lock();
                       if (!self->isCurrentSocket(current)) return;
                       self->joinChatChannel(current, token, connected, true);
                     })
      .whenRejected(promisesQueue(), [weak, socket, token, connected](const Error& failure) {
        // Without a renewed token nothing tells a forgotten chat apart: it is
        // kept, and its channel is asked for again a little later.
        log("The user's token could not be renewed: " + failure.description(), LogType::error);
        connected.reject(failure);
        if (auto self = weak.lock()) self->askForChannelLater(socket, token);
      });
}

void ChatConnector::askForChannelLater(const std::weak_ptr<PusherSocket>& socket, const std::string& token) {
  // A renewal that failed for a socket or chat let go of since must not
  // replace the retry of the current one.
  if (!mayAskForChannelAgain(socket.lock(), token)) return;
  // One retry waits at a time, each a little later than the one before.
  const auto retry = ++channelRetry_;
  const int attempt = std::min(channelRetryAttempts_.load() + 1, maxChannelRetryStep);
  channelRetryAttempts_.store(attempt);
  onMainWhileAlive(weak_from_this(), attempt * SocketService::reconnectDelay,
                   [socket, token, retry](ChatConnector& self) {
                     if (self.channelRetry_.load() == retry) self.askForChannelAgain(socket, token);
                   });
}

bool ChatConnector::mayAskForChannelAgain(const std::shared_ptr<PusherSocket>& socket, const std::string& token) const {
  // Only the chat a drop disconnected: a first connect that failed is retried by its host.
  return isCurrentSocket(socket) && state_->chatToken() == token &&
         state_->connectionState.value() == ChatConnectionState::disconnected;
}

void ChatConnector::askForChannelAgain(const std::weak_ptr<PusherSocket>& socket, const std::string& token) {
  auto current = socket.lock();
  if (!mayAskForChannelAgain(current, token)) return;
  joinChatChannel(current, token, Promise<>(), false);
}

void ChatConnector::setChatForgottenHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  chatForgotten_ = std::move(handler);
}

Promise<> ChatConnector::subscribeToChannel(PusherSocket& socket, const std::string& channel,
                                            PusherSocket::ChannelHandler callback) {
  return socket.subscribe(channel, std::move(callback));
}

Promise<> ChatConnector::finishConnect(Attempt attempt) {
  SentryHelper::addBreadcrumb("TalvikChatClient");
  removeStoredAuthToken();
  clientState_->with([](ClientState& s) {
    s.authState = ChatAuthState::none;
    s.userTokenAccepted = false;
  });
  Promise<> result;
  std::weak_ptr<ChatConnector> weak = shared_from_this();
  authenticateChat(true)
      .whenFulfilled(promisesQueue(),
                     [weak, attempt, result, state = state_](const Void&) {
                       auto self = weak.lock();
                       if (!self || self->isStopped()) return result.reject(stoppedError());
                       const bool connected = self->whileCurrent(attempt, [&state] {
                         state->reconnectingAfterDrop.store(false);
                         state->connectionState.send(ChatConnectionState::connected);
                       });
                       if (!connected) return result.reject(overtakenError());
                       result.fulfill();
                     })
      .whenRejected(promisesQueue(), [weak, attempt, result, state = state_](const Error& error) {
        // Not left at connecting: that would refuse every retry for ever. The
        // held conversation and socket make a retry authenticate again.
        if (auto self = weak.lock()) {
          self->whileCurrent(attempt, [&state] { state->connectionState.send(ChatConnectionState::failed); });
        }
        result.reject(error);
      });
  return result;
}

// User authentication ----------------------------------------------------------

Promise<> ChatConnector::authenticateChat(bool forceRefresh) {
  auto token = getAuthToken(forceRefresh);
  if (!token || token->empty()) return Promise<>::fulfilled(Void{});
  return authenticateWith(*token);
}

Promise<> ChatConnector::authenticateWith(const std::string& token) {
  Promise<> result;
  ChatAPI::authenticateChat(token)
      .whenFulfilled(promisesQueue(),
                     [state = clientState_, result](const Void&) {
                       state->with([](ClientState& s) {
                         s.authState = ChatAuthState::authenticated;
                         s.userTokenAccepted = true;
                       });
                       result.fulfill();
                     })
      .whenRejected(promisesQueue(), [state = clientState_, result](const Error& error) {
        log("Failed to authenticate: " + error.description());
        removeStoredAuthToken();
        state->with([](ClientState& s) { s.authState = ChatAuthState::failed; });
        result.reject(error);
      });
  return result;
}

Promise<> ChatConnector::renewUserToken() {
  // Only a token the backend accepted in this chat can have run out; without
  // one there is nothing to renew. A renewal that failed since still counts.
  const auto [accepted, authenticated] = clientState_->with([](ClientState& s) {
    return std::pair{s.userTokenAccepted, s.authState == ChatAuthState::authenticated};
  });
  if (!accepted) return Promise<>::fulfilled(Void{});
  // The refused request had the host renew the stored token already, unless
  // the last renewal failed; the backend learns of it here.
  auto token = getAuthToken(!authenticated);
  if (!token || token->empty()) return Promise<>::rejected(TalvikSDKError::tokenMissing());
  return authenticateWith(*token);
}

AuthTokenCallback ChatConnector::authTokenCallback() const {
  return clientState_->with([](ClientState& s) { return s.authTokenCallback; });
}

std::optional<std::string> ChatConnector::getAuthToken(bool forceRefresh) {
  if (!authTokenCallback()) return std::nullopt;
  if (forceRefresh) return refreshAuthToken();
  auto stored = KeychainService(std::string(KeychainService::authTokenKey)).read();
  if (!stored) return std::nullopt;
  try {
    DecodedJWT decoded(*stored);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (KeychainService::isTokenExpired(*stored).value_or(false)) return refreshAuthToken();
  return stored;
}

std::optional<std::string> ChatConnector::refreshAuthToken() {
  auto callback = authTokenCallback();
  auto chatId = state_->chatId();
  if (!callback || !chatId) return std::nullopt;
  Promise<std::string> token;
  callback(*chatId, token);
  std::string value;
  try {
    value = token.await();
  } catch (...) {
    return std::nullopt;
  }
  KeychainService item{std::string(KeychainService::authTokenKey)};
  item.remove();
  if (!item.save(value)) return std::nullopt;
  return value;
}

void ChatConnector::removeStoredAuthToken() { KeychainService(std::string(KeychainService::authTokenKey)).remove(); }

std::shared_ptr<PusherSocket> ChatConnector::pusherSocket() const {
  std::lock_guard lock(mutex_);
  return pusherSocket_;
}

void ChatConnector::disconnectSocket() {
  if (auto socket = pusherSocket()) socket->disconnect();
}

// Repairing the realtime channel ---------------------------------------------------------

std::optional<bool> ChatConnector::realtimeIsConnected() const {
  auto socket = pusherSocket();
  if (!socket) return std::nullopt;
  // The channel's own flag lags behind a dropped connection; the socket
  // service knows at once.
  auto service = socket->socket();
  return socket->isConnected() && (!service || service->isConnected());
}

void ChatConnector::fetchAgainLaterIfInHandover(bool inHandover) {
  if (!inHandover) return;
  onMainWhileAlive(shared_from_this(), handoverRefetchDelay, [](ChatConnector& self) {
    if (!self.isStopped()) self.events_->fetchLatestMessages();
  });
}

void ChatConnector::reconnectSocketIfNeeded() {
  if (isStopped()) return;
  logDefault("Attempting to reconnect socket if needed...");
  auto inHandover = isInHandover(*state_);
  auto socket = pusherSocket();
  std::weak_ptr<ChatConnector> weak = shared_from_this();
  if (!socket) {
    if (!state_->hasConnection.value()) {
      logDefault("Session is not connected to Talvik. No reconnection needed.");
      return;
    }
    logDefault("Session is connected to Talvik but socket doesn't exist. Setting up new socket...");
    auto token = state_->chatToken();
    if (!token) {
      logDefault("No token available for socket reconnection.");
      return;
    }
    logDefault("Setting up new socket with token...");
    connectSocket(*token)
        .whenFulfilled(platform::dispatch::Queue::main(),
                       [weak, inHandover](const Void&) {
                         auto self = weak.lock();
                         if (!self) return;
                         logDefault("New socket connection established. Fetching latest messages...");
                         self->events_->fetchLatestMessages();
                         self->fetchAgainLaterIfInHandover(inHandover);
                       })
        .whenRejected(promisesQueue(),
                      [](const Error& error) { logDefault("Failed to reconnect socket: " + error.description()); });
    return;
  }
  auto service = socket->socket();
  auto serviceUp = !service || service->socketStatePublisher.value() != SocketState::disconnected();
  if (realtimeIsConnected().value_or(false) && serviceUp) {
    if (inHandover) {
      logDefault("Socket is connected, but we're in handover. Fetching messages to ensure nothing was missed...");
      events_->fetchLatestMessages();
    } else {
      logDefault("Socket is already connected.");
    }
    return;
  }
  logDefault("Socket exists but is disconnected. Reconnecting...");
  if (inHandover) {
    logDefault("In handover state, performing full reconnection...");
    socket->disconnect();
    onMainWhileAlive(socket, handoverReconnectDelay, [](PusherSocket& held) { held.forceReconnect(); });
  } else {
    socket->forceReconnect();
  }
  auto follow = socket->connectionEstablished.publisher()
                    .receiveOn(platform::dispatch::Queue::main())
                    .sink([weak, inHandover](const PusherConnectionEstablishedDTO&) {
                      auto self = weak.lock();
                      if (!self) return;
                      logDefault("Socket reconnected successfully. Fetching latest messages...");
                      self->events_->fetchLatestMessages();
                      self->fetchAgainLaterIfInHandover(inHandover);
                    });
  {
    std::lock_guard lock(mutex_);
    reconnectObserver_ = std::move(follow);
  }
  onMainWhileAlive(weak, reconnectFollowTime, [](ChatConnector& self) {
    std::lock_guard lock(self.mutex_);
    self.reconnectObserver_.cancel();
  });
}

std::shared_ptr<AppStateObserver> ChatConnector::appStateObserver() const {
  std::lock_guard lock(mutex_);
  return appStateObserver_;
}

}  // namespace talvik
