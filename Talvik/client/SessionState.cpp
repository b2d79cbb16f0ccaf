/*
 * Turns changes of the connection and hand-over states into running or stopped timers, which fetch
 * messages and repair the socket through the attached client. setupObservers subscribes to both
 * states on the main queue; the handlers start or end the timers, and the ticks check the state
 * again before they act. Timers and the device-token subscription sit behind timersMutex_, which
 * is not recursive: startMessageFetchTimer and the two stop methods lock it themselves and must
 * not be called while it is held.
 */
#include "Talvik/client/SessionState.hpp"

#include "Talvik/api/PusherConnectionStatus.hpp"
#include "Talvik/client/ActionHelper.hpp"
#include "Talvik/core/KeychainService.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/LogUtils.hpp"
#include "Talvik/core/SentryHelper.hpp"
#include "Talvik/core/TalvikUtils.hpp"
#include "Talvik/core/Utils.hpp"
#include "platform/dispatch/Queue.hpp"

#include <utility>

namespace talvik {

namespace {

using platform::dispatch::Timer;

void invalidate(std::shared_ptr<Timer>& timer) {
  if (timer) timer->invalidate();
  timer = nullptr;
}

bool isRunning(const std::shared_ptr<Timer>& timer) { return timer && timer->isValid(); }

void log(const std::string& line, LogType type) { LogHelper::log<SessionState>({line}, type); }

}  // namespace

SessionState::SessionState() : connectedToPusher(PusherConnectionStatus::connectedToPusher()) {}

std::string SessionState::sdkVersion() {
  // The lock spans test, lookup and store, so the version is looked up once and then served from
  // values_. The fallback "0.0.0" is kept the same way.
  std::lock_guard lock(valuesMutex_);
  if (!values_.sdkVersion) {
    auto value = Utils::getValue("Config", "VERSION");
    values_.sdkVersion = value && value->string() ? *value->string() : "0.0.0";
  }
  return *values_.sdkVersion;
}

std::shared_ptr<Timer> SessionState::repeating(double interval, void (SessionState::*tick)()) {
  // This object keeps the timer, so a strong capture would tie the two together for good. The
  // object must already be owned by a shared_ptr, as make() gives it, or the ticks find nothing to
  // call.
  std::weak_ptr<SessionState> weak = weak_from_this();
  return Timer::repeating(interval, [weak, tick] {
    if (auto self = weak.lock()) (self.get()->*tick)();
  });
}

void SessionState::setupObservers() {
  // The optional is spelled out because write deduces T from both arguments, and a bare time point
  // would not match the field's type.
  write(&Values::sessionStartDate, std::optional<Date>(std::chrono::system_clock::now()));
  std::weak_ptr<SessionState> weak = weak_from_this();
  auto main = platform::dispatch::Queue::main();
  platform::reactive::CancellableSet observers;
  observers.insert(connectionState.publisher().receiveOn(main).sink([weak](const ChatConnectionState& value) {
    if (auto self = weak.lock()) self->handleConnectionState(value);
  }));
  observers.insert(LogUtils::logStream().sink([](const LogMessage& message) { addLogBreadcrumb(message); }));
  observers.insert(handoverState.publisher().receiveOn(main).sink([weak](const HandoverStatus& status) {
    if (auto self = weak.lock()) self->handleHandoverState(status);
  }));
  // Every start sets the observers up again on this shared state: the new set
  // replaces the last, and the old one is cancelled outside the lock.
  platform::reactive::CancellableSet replaced;
  {
    std::lock_guard lock(observersMutex_);
    replaced = std::exchange(observers_, std::move(observers));
  }
}

void SessionState::handleConnectionState(ChatConnectionState value) {
  log("Connection state → " + std::string(caseName(value)), LogType::debug);
  switch (value) {
    case ChatConnectionState::connected: {
      // Subscribed outside the lock, since a current-value subject can hand over its value at once
      // and run handleDeviceToken inside sink. Storing the result replaces the subscription of an
      // earlier connect.
      auto subscription = apnsDeviceToken.sink([weak = weak_from_this()](const auto& token) {
        if (auto self = weak.lock()) self->handleDeviceToken(token);
      });
      {
        std::lock_guard lock(timersMutex_);
        deviceTokenCancellable_ = std::move(subscription);
      }
      startMessageFetchTimer();
      std::lock_guard lock(timersMutex_);
      invalidate(connectionMonitorTimer_);
      connectionMonitorTimer_ = repeating(connectionMonitorInterval, &SessionState::runConnectionMonitor);
      break;
    }
    case ChatConnectionState::connecting: break;
    case ChatConnectionState::disconnected:
      // While the realtime channel is down the fetch and the monitor are
      // what still bring the conversation's messages and its socket back.
      if (isReconnectingAfterDrop()) break;
      [[fallthrough]];
    case ChatConnectionState::none:
    case ChatConnectionState::failed:
    case ChatConnectionState::conversationEnded: stopConversationTimers(); break;
  }
}

void SessionState::stopConversationTimers() {
  std::lock_guard lock(timersMutex_);
  invalidate(messageFetchTimer_);
  invalidate(connectionMonitorTimer_);
}

void SessionState::handleDeviceToken(const std::optional<std::string>& token) {
  if (!token) return;
  // The token is saved before its upload is queued, and a failed save leaves the upload out.
  if (!KeychainService(std::string(KeychainService::apnsTokenKey)).save(*token)) return;
  auto actions = read(&Values::actions).lock();
  if (!actions) return;
  actions->enqueue([]() -> std::optional<Promise<>> { return TalvikUtils::uploadAPNSTokenIfNeeded(); }, "upload_token",
                   ActionPerformEnum::now());
}

void SessionState::handleHandoverState(const HandoverStatus& status) {
  switch (status.state) {
    case HandoverState::ended: {
      {
        std::lock_guard lock(timersMutex_);
        invalidate(handoverPollTimer_);
      }
      if (isConversationOpen()) startMessageFetchTimer();
      break;
    }
    case HandoverState::started: {
      std::lock_guard lock(timersMutex_);
      // During a hand-over the 3.5 s poll stands in for the 10 s fetch: about 17 fetches a minute
      // instead of 6.
      invalidate(messageFetchTimer_);
      invalidate(handoverPollTimer_);
      handoverPollTimer_ = repeating(handoverPollInterval, &SessionState::runHandoverPoll);
      break;
    }
    case HandoverState::none:
    case HandoverState::requested: {
      std::lock_guard lock(timersMutex_);
      invalidate(handoverPollTimer_);
      break;
    }
  }
}

void SessionState::startMessageFetchTimer() {
  // Reads the current state rather than the one an observer was told, so a hand-over begun in the
  // meantime keeps its poll and no second fetch timer starts.
  if (handoverState.value().state == HandoverState::started) return;
  std::lock_guard lock(timersMutex_);
  invalidate(messageFetchTimer_);
  messageFetchTimer_ = repeating(messageFetchInterval, &SessionState::runRegularFetch);
}

SessionState::TimerStatus SessionState::timerStatus() const {
  std::lock_guard lock(timersMutex_);
  return {isRunning(handoverPollTimer_), isRunning(messageFetchTimer_), isRunning(connectionMonitorTimer_)};
}

void SessionState::runHandoverPoll() {
  // Once the hand-over has ended, the tick stops its own timer and goes back to the regular fetch
  // without waiting for the observer. The handle stays set, but isRunning also asks isValid, so
  // timerStatus reports the poll as stopped.
  if (handoverState.value().state != HandoverState::ended) {
    if (auto target = client()) target->fetchLatestMessages();
    return;
  }
  {
    std::lock_guard lock(timersMutex_);
    if (handoverPollTimer_) handoverPollTimer_->invalidate();
  }
  startMessageFetchTimer();
}

// Needs both flags: once hasConnection is false the chat was let go, and a repair still marked as
// running no longer keeps the timers going.
bool SessionState::isReconnectingAfterDrop() const { return reconnectingAfterDrop.load() && hasConnection.value(); }

bool SessionState::isConversationOpen() const {
  switch (connectionState.value()) {
    case ChatConnectionState::connected: return true;
    // A retry of the connect during the outage counts as part of it.
    case ChatConnectionState::disconnected:
    case ChatConnectionState::connecting: return isReconnectingAfterDrop();
    case ChatConnectionState::none:
    case ChatConnectionState::failed:
    case ChatConnectionState::conversationEnded: return false;
  }
  return false;
}

void SessionState::runRegularFetch() {
  if (!isConversationOpen()) return;
  if (handoverState.value().state == HandoverState::started) return;
  log("Performing regular message fetch", LogType::debug);
  if (auto target = client()) target->fetchLatestMessages();
}

void SessionState::runConnectionMonitor() {
  if (!isConversationOpen()) return;
  auto target = client();
  // Empty means no client or a client without a channel, false means a channel that is down. With
  // a client both lead to a reconnect; without one the tick only logs.
  auto connected = target ? target->realtimeIsConnected() : std::nullopt;
  if (connected && *connected) {
    log("Connection monitor verified socket is connected", LogType::debug);
    return;
  }
  if (connected) {
    log("Connection monitor detected disconnected socket. Attempting to reconnect...", LogType::info);
  } else {
    log("Connection monitor detected missing socket. Attempting to reconnect...", LogType::info);
  }
  if (target) target->reconnectSocketIfNeeded();
}

void SessionState::addLogBreadcrumb(const LogMessage& message) {
  if (!TalvikUtils::enableCrashReporting() || !TalvikUtils::isCrashReportingActive()) return;
  SentryHelper::addBreadcrumb(message.message, message.logLevel,
                              {{"filename", message.filename}, {"function", message.function}, {"line", message.line}});
}

void SessionState::stopTimers() {
  std::lock_guard lock(timersMutex_);
  // Unlike stopConversationTimers, this also ends the hand-over poll and the token subscription.
  // The next connected state subscribes to the token again.
  deviceTokenCancellable_.cancel();
  invalidate(handoverPollTimer_);
  invalidate(messageFetchTimer_);
  invalidate(connectionMonitorTimer_);
}

void SessionState::reset() {
  // Bot id, languages, language code and the attached client stay. The connection state is left to
  // the caller: endChat sends disconnected, endForgottenChat conversationEnded.
  setChatToken(std::nullopt);
  setChatId(std::nullopt);
  bot.send(std::nullopt);
  handoverState.send(HandoverStatus{});
  supportsAttachments.send(false);
  settingsLoaded.send(false);
  hasConnection.send(false);
  connectedToPusher.send(false);
  isStarted.send(false);
  reconnectingAfterDrop.store(false);
  stopTimers();
  write(&Values::sessionStartDate, std::optional<Date>(std::chrono::system_clock::now()));
}

void SessionState::stop() {
  {
    // Observers go before the timers. The other way round, a state change arriving in between
    // could start a timer that nothing here stops again.
    std::lock_guard lock(observersMutex_);
    observers_.clear();
  }
  stopTimers();
}

}  // namespace talvik
