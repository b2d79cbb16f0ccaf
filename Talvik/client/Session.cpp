#include "Talvik/client/Session.hpp"

#include <atomic>
#include <deque>

#include "Talvik/api/PusherConnectionStatus.hpp"
#include "Talvik/client/ActionHelper.hpp"
#include "Talvik/core/Config.hpp"
#include "Talvik/core/KeychainService.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/LogUtils.hpp"
#include "Talvik/core/SentryHelper.hpp"
#include "Talvik/core/TalvikUtils.hpp"
#include "Talvik/core/Utils.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/dispatch/Timer.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/reactive/AnyCancellable.hpp"
#include "platform/foundation/Immortal.hpp"

namespace talvik {

namespace {

using DispatchQueueType = platform::dispatch::Queue;
using platform::dispatch::Timer;
using platform::reactive::AnyCancellable;

constexpr double handoverPollInterval = 3.5;
constexpr double messageFetchInterval = 10.0;
constexpr double connectionMonitorInterval = 20.0;
// The pause between two operations on the main queue.
constexpr double operationPause = 0.01;

// The pending operations; touched only on `queue`.
struct OperationState {
  std::shared_ptr<DispatchQueueType> queue = DispatchQueueType::makeSerial("com.talvik.messageOperationQueue");
  std::deque<MessageOperation> pendingOperations;
  bool isProcessingOperation = false;
};

struct SharedState {
  std::mutex instanceMutex;
  std::shared_ptr<Session> instance;

  Session::Subject<ChatConnectionState> connectionState{ChatConnectionState::none};
  Session::Subject<HandoverStatus> handoverState{HandoverStatus{}};
  Session::Subject<std::optional<Bot>> bot{std::nullopt};
  Session::Subject<std::optional<std::string>> apnsDeviceToken{std::nullopt};
  Session::Subject<bool> supportsAttachments{false};
  Session::Subject<bool> settingsLoaded{false};
  Session::Subject<bool> hasConnection{false};
  // One flag with the realtime channel's, which clears it when the socket drops.
  Session::Subject<bool> connectedToPusher = PusherConnectionStatus::connectedToPusher();
  Session::Subject<bool> isStarted{false};
  Session::Subject<bool> isChatDisplayed{false};

  std::mutex valuesMutex;
  std::optional<std::string> chatToken;
  std::optional<std::string> chatId;
  std::optional<std::string> botId;
  std::optional<std::string> languageCode;
  std::vector<Language> languages;
  std::optional<std::string> sdkVersion;
  std::optional<Date> sessionStartDate;
  std::shared_ptr<SessionClient> clientOverride;
  std::weak_ptr<SessionClient> startedClient;

  platform::reactive::CancellableSet cancellables;

  // The timers are driven from the main queue, but the reset after a chat
  // ended runs on a background queue.
  std::mutex timersMutex;
  AnyCancellable deviceTokenCancellable;
  std::shared_ptr<Timer> handoverPollTimer;
  std::shared_ptr<Timer> messageFetchTimer;
  std::shared_ptr<Timer> connectionMonitorTimer;

  std::shared_ptr<OperationState> operations = std::make_shared<OperationState>();
};

std::mutex stateMutex;
platform::Immortal<std::shared_ptr<SharedState>> currentState(std::make_shared<SharedState>());
std::atomic<bool> orderTraceEnabled{true};

std::shared_ptr<SharedState> state() {
  std::lock_guard lock(stateMutex);
  return *currentState;
}

void print(const std::string& line) { platform::Console::print(line); }

void stop(std::shared_ptr<Timer>& timer) {
  if (timer) timer->invalidate();
  timer = nullptr;
}

void processNext(const std::shared_ptr<OperationState>& operations);

// Step three, on the main queue: apply, then let the next one start after a pause.
void applyOnMain(const std::shared_ptr<OperationState>& operations, const MessageOperation& operation) {
  Session::shared()->apply(operation);
  DispatchQueueType::main()->asyncAfter(platform::dispatch::seconds(operationPause), [operations] {
    operations->queue->async([operations] {
      operations->isProcessingOperation = false;
      processNext(operations);
    });
  });
}

// Step two, on the operation queue.
void processNext(const std::shared_ptr<OperationState>& operations) {
  if (operations->isProcessingOperation || operations->pendingOperations.empty()) return;
  operations->isProcessingOperation = true;
  auto operation = std::move(operations->pendingOperations.front());
  operations->pendingOperations.pop_front();
  print("Session: Processing operation. Remaining queue size: " +
        std::to_string(operations->pendingOperations.size()));
  DispatchQueueType::main()->async([operations, operation = std::move(operation)] { applyOnMain(operations, operation); });
}

std::string levelNameInUse() {
  if (Config::whereami() == "local") return LogHelper::levelName(LogType::default_);
  return LogHelper::levelName(LogUtils::verboseLogging() ? LogType::debug : LogType::info);
}

}  // namespace

// The session ----------------------------------------------------------------

std::shared_ptr<Session> Session::shared() {
  auto shared = state();
  std::lock_guard lock(shared->instanceMutex);
  if (!shared->instance) shared->instance = std::make_shared<Session>();
  return shared->instance;
}

Session::Session()
    : resolvedClient_(Resolver::shared().resolve<std::shared_ptr<SessionClient>>()),
      subscribers_(std::make_shared<platform::reactive::SubscriberList<MessageList>>()) {}

std::shared_ptr<SessionClient> Session::talvikChatClient() const {
  {
    auto shared = state();
    std::lock_guard lock(shared->valuesMutex);
    if (shared->clientOverride) return shared->clientOverride;
    // The client of the latest start, not the one registered when the session
    // was made: a second start replaces the client, and the timers must reach it.
    if (auto client = shared->startedClient.lock()) return client;
  }
  return resolvedClient_.lock();
}

MessageList Session::messages() const {
  std::lock_guard lock(listMutex_);
  return list_.messages();
}

platform::reactive::Publisher<MessageList> Session::messagesPublisher() const {
  auto subscribers = subscribers_;
  std::weak_ptr<const Session> weak = shared_from_this();
  return platform::reactive::Publisher<MessageList>([subscribers, weak](auto handler) {
    MessageList replay;
    auto [cancellable, subscription] = subscribers->add(std::move(handler), [&] {
      if (auto self = weak.lock()) replay = self->messages();
    });
    subscribers->deliver(*subscription, replay);
    return std::move(cancellable);
  });
}

void Session::publish() {
  if (subscribers_->count() == 0) return;
  // The held list itself, not a copy: a copy per change would make every
  // operation cost grow with the conversation. Only this queue changes it.
  subscribers_->send(list_.messages(), [] {});
}

void Session::submit(MessageOperation operation) {
  auto operations = state()->operations;
  operations->queue->async([operations, operation = std::move(operation)]() mutable {
    operations->pendingOperations.push_back(std::move(operation));
    print("Session: Enqueued operation. Queue size: " + std::to_string(operations->pendingOperations.size()));
    processNext(operations);
  });
}

void Session::clearOperationQueue() {
  auto operations = state()->operations;
  operations->queue->async([operations] {
    operations->pendingOperations.clear();
    operations->isProcessingOperation = false;
    print("Session: Cleared message operation queue");
  });
}

void Session::setMessageOrderTraceEnabled(bool enabled) { orderTraceEnabled.store(enabled); }
bool Session::isMessageOrderTraceEnabled() { return orderTraceEnabled.load(); }

void Session::apply(const MessageOperation& operation) {
  print("Session: Executing operation on " + std::to_string(list_.size()) + " messages");
  std::visit(
      [this](const auto& payload) {
        using Payload = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<Payload, MessageOperation::Add>) {
          applyAdd(payload.message);
        } else if constexpr (std::is_same_v<Payload, MessageOperation::Update>) {
          applyUpdate(payload.messageId, payload.newMessage);
        } else if constexpr (std::is_same_v<Payload, MessageOperation::UpdateId>) {
          applyUpdateId(payload.fromId, payload.toId);
        } else if constexpr (std::is_same_v<Payload, MessageOperation::Remove>) {
          applyRemove(payload.messageId);
        } else {
          applyReplace(payload.messages);
        }
      },
      operation.payload);
}

void Session::applyAdd(const std::shared_ptr<ChatMessage>& message) {
  if (!message) return;
  auto id = message->id();
  if (list_.holdsIdOf(*message)) {
    print("Session: ⚠️ Skipped duplicate message " + id);
    return;
  }
  print("Session: 📥 Adding message " + id + " with timestamp: " + message->created());
  if (message->isFromUser) {
    {
      std::lock_guard lock(listMutex_);
      list_.append(message);
    }
    publish();
    print("Session: ✅ Appended user message " + id + " at end. Total: " + std::to_string(list_.size()));
  } else {
    auto index = list_.insertionIndex(message->createdAsDate);
    {
      std::lock_guard lock(listMutex_);
      list_.insert(index, message);
    }
    publish();
    print("Session: ✅ Inserted server message " + id + " at index " + std::to_string(index) +
          " (preserving user positions). Total: " + std::to_string(list_.size()));
  }
  traceOrder("Session: 📋 Current message order:");
}

void Session::applyUpdate(const std::string& messageId, const std::shared_ptr<ChatMessage>& newMessage) {
  auto index = list_.firstMatching(messageId);
  if (!index || !newMessage) {
    print("Session: Message " + messageId + " not found for update");
    return;
  }
  {
    std::lock_guard lock(listMutex_);
    list_.replaceAt(*index, newMessage);
  }
  publish();
  print("Session: Updated message " + messageId + ". Total: " + std::to_string(list_.size()));
}

void Session::applyUpdateId(const std::string& fromId, const std::string& toId) {
  auto index = list_.firstMatching(fromId);
  if (!index) {
    print("Session: ⚠️ Message " + fromId + " not found for ID update");
    return;
  }
  const auto& message = list_.messages()[*index];
  auto before = message->created();
  {
    std::lock_guard lock(listMutex_);
    // Picks up any rename made behind the list's back before this one.
    list_.reindex();
    list_.rename(*index, toId);
  }
  print("Session: 🔄 Updated message ID from " + fromId + " to " + toId);
  print("Session: 🔄 Message at index " + std::to_string(*index) + ", timestamp: " + before + " → " +
        message->created());
  traceOrder("Session: 📋 Order after ID update:");
}

void Session::applyRemove(const std::string& messageId) {
  {
    std::lock_guard lock(listMutex_);
    list_.removeMatching(messageId);
  }
  publish();
  print("Session: Removed message " + messageId + ". Total: " + std::to_string(list_.size()));
}

void Session::applyReplace(const MessageList& messages) {
  auto oldCount = list_.size();
  {
    std::lock_guard lock(listMutex_);
    list_.assign(messages);
  }
  publish();
  print("Session: Replaced messages. Old: " + std::to_string(oldCount) + ", New: " + std::to_string(list_.size()));
}

void Session::renameMessage(const std::shared_ptr<ChatMessage>& message, std::string newId) {
  const auto& held = list_.messages();
  for (std::size_t index = 0; index < held.size(); ++index) {
    if (held[index] != message) continue;
    std::lock_guard lock(listMutex_);
    list_.rename(index, std::move(newId));
    return;
  }
  // Not listed (any more): nothing to keep in step.
  message->setId(std::move(newId));
}

void Session::traceOrder(const char* heading) const {
  if (!isMessageOrderTraceEnabled()) return;
  print(heading);
  const auto& held = list_.messages();
  for (std::size_t index = 0; index < held.size(); ++index) {
    print("Session:   [" + std::to_string(index) + "] " + held[index]->id() + " - " + held[index]->created());
  }
}

// Shared state ---------------------------------------------------------------

Session::Subject<ChatConnectionState> Session::connectionState() { return state()->connectionState; }
Session::Subject<HandoverStatus> Session::handoverState() { return state()->handoverState; }
Session::Subject<std::optional<Bot>> Session::bot() { return state()->bot; }
Session::Subject<std::optional<std::string>> Session::apnsDeviceToken() { return state()->apnsDeviceToken; }
Session::Subject<bool> Session::supportsAttachments() { return state()->supportsAttachments; }
Session::Subject<bool> Session::settingsLoaded() { return state()->settingsLoaded; }
Session::Subject<bool> Session::hasConnection() { return state()->hasConnection; }
Session::Subject<bool> Session::connectedToPusher() { return state()->connectedToPusher; }
Session::Subject<bool> Session::isStarted() { return state()->isStarted; }
Session::Subject<bool> Session::isChatDisplayed() { return state()->isChatDisplayed; }

namespace {

template <class T>
T readValue(T SharedState::*field) {
  auto shared = state();
  std::lock_guard lock(shared->valuesMutex);
  return (*shared).*field;
}

template <class T>
void writeValue(T SharedState::*field, T value) {
  auto shared = state();
  std::lock_guard lock(shared->valuesMutex);
  (*shared).*field = std::move(value);
}

}  // namespace

std::optional<std::string> Session::chatToken() { return readValue(&SharedState::chatToken); }
void Session::setChatToken(std::optional<std::string> token) { writeValue(&SharedState::chatToken, std::move(token)); }
std::optional<std::string> Session::chatId() { return readValue(&SharedState::chatId); }
void Session::setChatId(std::optional<std::string> id) { writeValue(&SharedState::chatId, std::move(id)); }
std::optional<std::string> Session::botId() { return readValue(&SharedState::botId); }
void Session::setBotId(std::optional<std::string> id) { writeValue(&SharedState::botId, std::move(id)); }
std::optional<std::string> Session::languageCode() { return readValue(&SharedState::languageCode); }
void Session::setLanguageCode(std::optional<std::string> code) {
  writeValue(&SharedState::languageCode, std::move(code));
}
std::vector<Language> Session::languages() { return readValue(&SharedState::languages); }
void Session::setLanguages(std::vector<Language> languages) {
  writeValue(&SharedState::languages, std::move(languages));
}
std::optional<Date> Session::sessionStartDate() { return readValue(&SharedState::sessionStartDate); }

std::string Session::sdkVersion() {
  auto shared = state();
  std::lock_guard lock(shared->valuesMutex);
  if (!shared->sdkVersion) {
    auto value = Utils::getValue("Config", "VERSION");
    shared->sdkVersion = value && value->string() ? *value->string() : "0.0.0";
  }
  return *shared->sdkVersion;
}

void Session::setStartedClient(std::weak_ptr<SessionClient> client) {
  writeValue(&SharedState::startedClient, std::move(client));
}

void Session::setClientForTesting(std::shared_ptr<SessionClient> client) {
  writeValue(&SharedState::clientOverride, std::move(client));
}

Session::TimerStatus Session::timerStatus() {
  auto shared = state();
  std::lock_guard lock(shared->timersMutex);
  auto running = [](const std::shared_ptr<Timer>& timer) { return timer && timer->isValid(); };
  return {running(shared->handoverPollTimer), running(shared->messageFetchTimer),
          running(shared->connectionMonitorTimer)};
}

void Session::resetForTesting() {
  std::shared_ptr<SharedState> previous;
  {
    std::lock_guard lock(stateMutex);
    previous = std::exchange(*currentState, std::make_shared<SharedState>());
  }
  previous->cancellables.clear();
  std::lock_guard lock(previous->timersMutex);
  previous->deviceTokenCancellable.cancel();
  stop(previous->handoverPollTimer);
  stop(previous->messageFetchTimer);
  stop(previous->connectionMonitorTimer);
  orderTraceEnabled.store(true);
}

// Observers and timers -------------------------------------------------------

void Session::setupObservers() {
  auto shared = state();
  writeValue(&SharedState::sessionStartDate, std::optional<Date>(std::chrono::system_clock::now()));
  auto main = DispatchQueueType::main();
  shared->cancellables.insert(
      shared->connectionState.publisher().receiveOn(main).sink([](const ChatConnectionState& value) {
        handleConnectionState(value);
      }));
  shared->cancellables.insert(LogUtils::logStream().sink([](const LogMessage& message) { addLogBreadcrumb(message); }));
  shared->cancellables.insert(
      shared->handoverState.publisher().receiveOn(main).sink([](const HandoverStatus& status) {
        handleHandoverState(status);
      }));
}

void Session::handleConnectionState(ChatConnectionState value) {
  LogHelper::log<Session>({"Connection state → " + std::string(caseName(value))}, LogType::debug);
  auto shared = state();
  switch (value) {
    case ChatConnectionState::connected: {
      auto subscription = shared->apnsDeviceToken.sink([](const auto& token) { handleDeviceToken(token); });
      {
        std::lock_guard lock(shared->timersMutex);
        shared->deviceTokenCancellable = std::move(subscription);
      }
      startMessageFetchTimer();
      std::lock_guard lock(shared->timersMutex);
      stop(shared->connectionMonitorTimer);
      shared->connectionMonitorTimer = Timer::repeating(connectionMonitorInterval, [] { runConnectionMonitor(); });
      break;
    }
    case ChatConnectionState::connecting:
      break;
    case ChatConnectionState::none:
    case ChatConnectionState::disconnected:
    case ChatConnectionState::failed:
    case ChatConnectionState::conversationEnded: {
      std::lock_guard lock(shared->timersMutex);
      stop(shared->messageFetchTimer);
      stop(shared->connectionMonitorTimer);
      break;
    }
  }
}

void Session::handleDeviceToken(const std::optional<std::string>& token) {
  if (!token) return;
  if (!KeychainService(std::string(KeychainService::apnsTokenKey)).save(*token)) return;
  ActionHelper::shared()->enqueue([]() -> std::optional<Promise<>> { return TalvikUtils::uploadAPNSTokenIfNeeded(); },
                                  "upload_token", ActionPerformEnum::now());
}

void Session::handleHandoverState(const HandoverStatus& status) {
  auto shared = state();
  switch (status.state) {
    case HandoverState::ended: {
      {
        std::lock_guard lock(shared->timersMutex);
        stop(shared->handoverPollTimer);
      }
      if (shared->connectionState.value() == ChatConnectionState::connected) startMessageFetchTimer();
      break;
    }
    case HandoverState::started: {
      std::lock_guard lock(shared->timersMutex);
      stop(shared->messageFetchTimer);
      stop(shared->handoverPollTimer);
      shared->handoverPollTimer = Timer::repeating(handoverPollInterval, [] { runHandoverPoll(); });
      break;
    }
    case HandoverState::none:
    case HandoverState::requested: {
      std::lock_guard lock(shared->timersMutex);
      stop(shared->handoverPollTimer);
      break;
    }
  }
}

void Session::startMessageFetchTimer() {
  auto shared = state();
  if (shared->handoverState.value().state == HandoverState::started) return;
  std::lock_guard lock(shared->timersMutex);
  stop(shared->messageFetchTimer);
  shared->messageFetchTimer = Timer::repeating(messageFetchInterval, [] { runRegularFetch(); });
}

namespace {

std::shared_ptr<SessionClient> currentClient() { return Session::shared()->talvikChatClient(); }

}  // namespace

void Session::runHandoverPoll() {
  auto shared = state();
  if (shared->handoverState.value().state != HandoverState::ended) {
    if (auto client = currentClient()) client->fetchLatestMessages();
    return;
  }
  {
    std::lock_guard lock(shared->timersMutex);
    if (shared->handoverPollTimer) shared->handoverPollTimer->invalidate();
  }
  startMessageFetchTimer();
}

void Session::runRegularFetch() {
  auto shared = state();
  if (shared->connectionState.value() != ChatConnectionState::connected) return;
  if (shared->handoverState.value().state == HandoverState::started) return;
  LogHelper::log<Session>({"Performing regular message fetch"}, LogType::debug);
  if (auto client = currentClient()) client->fetchLatestMessages();
}

void Session::runConnectionMonitor() {
  auto shared = state();
  if (shared->connectionState.value() != ChatConnectionState::connected) return;
  auto client = currentClient();
  auto connected = client ? client->realtimeIsConnected() : std::nullopt;
  if (connected && *connected) {
    LogHelper::log<Session>({"Connection monitor verified socket is connected"}, LogType::debug);
    return;
  }
  if (connected) {
    LogHelper::log<Session>({"Connection monitor detected disconnected socket. Attempting to reconnect..."},
                            LogType::info);
  } else {
    LogHelper::log<Session>({"Connection monitor detected missing socket. Attempting to reconnect..."},
                            LogType::info);
  }
  if (client) client->reconnectSocketIfNeeded();
}

void Session::addLogBreadcrumb(const LogMessage& message) {
  if (!TalvikUtils::enableCrashReporting() || !TalvikUtils::isCrashReportingActive()) return;
  SentryHelper::addBreadcrumb(message.message, message.logLevel,
                              {{"filename", message.filename}, {"function", message.function}, {"line", message.line}});
}

void Session::reset() {
  auto shared = state();
  setChatToken(std::nullopt);
  setChatId(std::nullopt);
  shared->bot.send(std::nullopt);
  shared->handoverState.send(HandoverStatus{});
  shared->supportsAttachments.send(false);
  shared->settingsLoaded.send(false);
  shared->hasConnection.send(false);
  shared->connectedToPusher.send(false);
  shared->isStarted.send(false);
  {
    std::lock_guard lock(shared->timersMutex);
    shared->deviceTokenCancellable.cancel();
    stop(shared->handoverPollTimer);
    stop(shared->messageFetchTimer);
    stop(shared->connectionMonitorTimer);
  }
  writeValue(&SharedState::sessionStartDate, std::optional<Date>(std::chrono::system_clock::now()));
  clearOperationQueue();
}

void Session::logCurrentLogLevel() { LogHelper::log<Session>({"Log level: " + levelNameInUse()}, LogType::info); }

}  // namespace talvik
