#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/api/Language.hpp"
#include "Talvik/client/ChatConnectionState.hpp"
#include "Talvik/client/HandoverState.hpp"
#include "Talvik/client/SessionClient.hpp"
#include "Talvik/core/DateUtils.hpp"
#include "Talvik/core/Loggable.hpp"
#include "Talvik/core/LogMessage.hpp"
#include "Talvik/model/conversation/Bot.hpp"
#include "platform/dispatch/Timer.hpp"
#include "platform/reactive/AnyCancellable.hpp"
#include "platform/reactive/CurrentValueSubject.hpp"

namespace talvik {

class ActionHelper;

// The chat-wide state the client, the screens and the backend layer share:
// the published subjects, the chat's credentials and language, and the three
// timers that follow the connection and hand-over states. One instance lives
// in the runtime; Session's type-level accessors reach it.
class SessionState : public std::enable_shared_from_this<SessionState>, public LoggableDefaults {
public:
  template <class T>
  using Subject = platform::reactive::CurrentValueSubject<T>;

  // Which of the three timers are scheduled and valid.
  struct TimerStatus {
    bool handoverPoll = false;
    bool messageFetch = false;
    bool connectionMonitor = false;
    friend bool operator==(const TimerStatus&, const TimerStatus&) = default;
  };

  static constexpr double handoverPollInterval = 3.5;        // seconds
  static constexpr double messageFetchInterval = 10.0;       // seconds
  static constexpr double connectionMonitorInterval = 20.0;  // seconds

  static std::shared_ptr<SessionState> make() { return std::make_shared<SessionState>(); }

  const Subject<ChatConnectionState> connectionState{ChatConnectionState::none};
  const Subject<HandoverStatus> handoverState{HandoverStatus{}};
  const Subject<std::optional<Bot>> bot{std::nullopt};
  const Subject<std::optional<std::string>> apnsDeviceToken{std::nullopt};
  const Subject<bool> supportsAttachments{false};
  const Subject<bool> settingsLoaded{false};
  const Subject<bool> hasConnection{false};
  // One flag with the realtime channel's, which clears it when the socket drops.
  const Subject<bool> connectedToPusher;
  const Subject<bool> isStarted{false};
  const Subject<bool> isChatDisplayed{false};

  // Written by the start-up, connect and end steps, read from the main queue
  // and the backend's queues: each read and write is guarded.
  std::optional<std::string> chatToken() const { return read(&Values::chatToken); }
  void setChatToken(std::optional<std::string> token) { write(&Values::chatToken, std::move(token)); }
  std::optional<std::string> chatId() const { return read(&Values::chatId); }
  void setChatId(std::optional<std::string> id) { write(&Values::chatId, std::move(id)); }
  std::optional<std::string> botId() const { return read(&Values::botId); }
  void setBotId(std::optional<std::string> id) { write(&Values::botId, std::move(id)); }
  std::optional<std::string> languageCode() const { return read(&Values::languageCode); }
  void setLanguageCode(std::optional<std::string> code) { write(&Values::languageCode, std::move(code)); }
  std::vector<Language> languages() const { return read(&Values::languages); }
  void setLanguages(std::vector<Language> languages) { write(&Values::languages, std::move(languages)); }
  std::optional<Date> sessionStartDate() const { return read(&Values::sessionStartDate); }
  std::string sdkVersion();

  // Whether the session lists the message order after every add and id update.
  std::atomic<bool> orderTraceEnabled{true};
  // Set by the connector while a connected chat's dropped realtime channel is
  // being brought back, cleared once it is back or the chat is let go.
  std::atomic<bool> reconnectingAfterDrop{false};
  // Set when a chat ends: whatever the message list holds from then on (a
  // forgotten chat's messages, sends that failed after the end) is that
  // chat's, and goes before the next chat connects. It outlives the client,
  // as the list does, so the client of a later start clears it too.
  std::atomic<bool> endedChatListed{false};

  // The client the timers call: the one the host started last.
  std::shared_ptr<SessionClient> client() const { return read(&Values::client).lock(); }
  void attachClient(std::weak_ptr<SessionClient> client) { write(&Values::client, std::move(client)); }
  // The runtime's action queue, which uploads the device token.
  void attachActions(std::weak_ptr<ActionHelper> actions) { write(&Values::actions, std::move(actions)); }

  // Installs the connection, log and hand-over observers; once, at start-up.
  void setupObservers();
  // Clears the conversation's state after a chat ended.
  void reset();
  // Connected, or reconnecting after a drop: the regular fetch and the
  // connection monitor run.
  bool isConversationOpen() const;
  // Restarts the 10 s regular fetch unless a hand-over is running. Main queue.
  void startMessageFetchTimer();
  // Ends the regular fetch and the connection monitor; any thread.
  void stopConversationTimers();
  TimerStatus timerStatus() const;
  // Ends the observers, the timers and the device-token subscription; the
  // subjects keep their values. Part of the runtime's teardown.
  void stop();

  SessionState();

private:
  struct Values {
    std::optional<std::string> chatToken;
    std::optional<std::string> chatId;
    std::optional<std::string> botId;
    std::optional<std::string> languageCode;
    std::vector<Language> languages;
    std::optional<std::string> sdkVersion;
    std::optional<Date> sessionStartDate;
    std::weak_ptr<SessionClient> client;
    std::weak_ptr<ActionHelper> actions;
  };

  template <class T>
  T read(T Values::*field) const {
    std::lock_guard lock(valuesMutex_);
    return values_.*field;
  }
  template <class T>
  void write(T Values::*field, T value) {
    std::lock_guard lock(valuesMutex_);
    values_.*field = std::move(value);
  }

  bool isReconnectingAfterDrop() const;
  void handleConnectionState(ChatConnectionState state);
  void handleHandoverState(const HandoverStatus& status);
  void handleDeviceToken(const std::optional<std::string>& token);
  static void addLogBreadcrumb(const LogMessage& message);
  void runHandoverPoll();
  void runRegularFetch();
  void runConnectionMonitor();
  void stopTimers();
  // A repeating timer that calls `tick` on this state while it lives.
  std::shared_ptr<platform::dispatch::Timer> repeating(double interval, void (SessionState::*tick)());

  mutable std::mutex valuesMutex_;
  Values values_;

  std::mutex observersMutex_;
  platform::reactive::CancellableSet observers_;

  // The timers are driven from the main queue, but the reset after a chat
  // ended runs on a background queue.
  mutable std::mutex timersMutex_;
  platform::reactive::AnyCancellable deviceTokenCancellable_;
  std::shared_ptr<platform::dispatch::Timer> handoverPollTimer_;
  std::shared_ptr<platform::dispatch::Timer> messageFetchTimer_;
  std::shared_ptr<platform::dispatch::Timer> connectionMonitorTimer_;
};

}  // namespace talvik
