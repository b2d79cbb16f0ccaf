#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Talvik/api/PusherSocket.hpp"
#include "Talvik/client/AppStateObserver.hpp"
#include "Talvik/client/ChatEventHandler.hpp"
#include "Talvik/client/ClientState.hpp"
#include "Talvik/client/CoreSDKConfig.hpp"
#include "Talvik/core/Error.hpp"
#include "Talvik/core/Loggable.hpp"
#include "Talvik/core/Promise.hpp"
#include "Talvik/model/conversation/ConnectionDTO.hpp"
#include "Talvik/model/conversation/PusherConnectionEstablishedDTO.hpp"
#include "platform/reactive/AnyCancellable.hpp"

namespace talvik {

class SessionState;

// A chat client's connect concern: opens the conversation once the remote
// settings are there, then the realtime channel, authenticates the user with
// the host's token, and repairs the channel when it drops. It publishes the
// session's connection state. Once stopped it opens nothing more, and what
// its requests still answer changes no shared state.
class ChatConnector : public std::enable_shared_from_this<ChatConnector>, public LoggableDefaults {
public:
  // The identity's realtime key and cluster; the channel's events and the
  // missed messages go to `events`; the conversation's answer, the pending
  // trigger and the authentication result are kept in the client's values.
  // The chat-wide state it reads and publishes is `sessionState`.
  static std::shared_ptr<ChatConnector> make(CoreSDKConfig identity, std::shared_ptr<ChatEventHandler> events,
                                             std::shared_ptr<ClientStateStore> clientState,
                                             std::shared_ptr<SessionState> sessionState);

  Promise<> connect(std::optional<std::string> languageCode, std::optional<std::string> triggerDialogueId,
                    std::optional<bool> includeGreeting, std::optional<bool> shouldGreet);

  // User authentication with the host's token.
  Promise<> authenticateChat(bool forceRefresh);
  std::optional<std::string> getAuthToken(bool forceRefresh);
  // Blocks the calling thread until the host settles the token promise.
  std::optional<std::string> refreshAuthToken();
  static void removeStoredAuthToken();

  std::shared_ptr<PusherSocket> pusherSocket() const;
  std::shared_ptr<AppStateObserver> appStateObserver() const;
  std::optional<bool> realtimeIsConnected() const;
  void reconnectSocketIfNeeded();
  void disconnectSocket();

  // Called when the backend no longer knows the chat (it restarted, or the
  // chat was removed there): it still refuses the chat's channel with 401
  // after the user's token was renewed, or with none to renew. Any thread.
  void setChatForgottenHandler(std::function<void()> handler);

  // Ends the settings wait, the reconnect follow-up and the observations of
  // the realtime socket, which it disconnects, failing the connect under way:
  // nothing that connect still receives changes the shared state. A later
  // connect starts them again.
  void dropRealtime();
  // For good: also rejects a connect still waiting for the settings, and ends
  // the session's regular fetch and connection monitor.
  void stop();
  bool isStopped() const { return stopped_.load(); }
  // What a stopped client's steps are rejected with.
  static Error stoppedError();
  // What a connect is rejected with whose socket was let go before it was ready.
  static Error socketLetGoError();
  // What a connect is rejected with that the end of its chat or a later connect overtook.
  static Error overtakenError();
  // How long a connect waits for its realtime channel to be ready (the
  // service's greeting and the chat's channel subscribed) before it fails.
  static constexpr double realtimeReadyTimeout = 20.0;  // seconds
  static Error realtimeNotReadyError();

  ChatConnector(CoreSDKConfig identity, std::shared_ptr<ChatEventHandler> events,
                std::shared_ptr<ClientStateStore> clientState, std::shared_ptr<SessionState> sessionState);

private:
  // The host's token callback of the last start.
  AuthTokenCallback authTokenCallback() const;
  // Neither let go nor stopped: a step that finds otherwise changes no shared state.
  static bool isLive(const std::weak_ptr<ChatConnector>& connector);

  // One run of performConnect; a later one, an end or a stop overtakes it.
  using Attempt = std::uint64_t;
  // Makes a new attempt the one under way and publishes connecting; `outcome`
  // is failed if it is overtaken.
  Attempt beginAttempt(const Promise<>& outcome);
  void overtakeAttempt();
  // Runs `change` only while `attempt` is under way and the connector runs.
  // Whether it ran.
  bool whileCurrent(Attempt attempt, const std::function<void()>& change);

  Promise<> performConnect(std::optional<std::string> languageCode, std::optional<std::string> triggerDialogueId,
                           std::optional<bool> includeGreeting, std::optional<bool> shouldGreet);
  Promise<ConnectionDTO> openConversation(Attempt attempt, std::optional<std::string> languageCode,
                                          std::optional<std::string> triggerDialogueId, bool includeGreeting,
                                          std::optional<bool> shouldGreet);
  void handleConnectionResponse(const ConnectionDTO& answer);
  Promise<> openRealtime(Attempt attempt, const ConnectionDTO& answer);
  // Fulfils once a socket serving `token`'s channel is ready. For a connect
  // `attempt`, the socket is opened only while the attempt is under way, and
  // the connect fails when it is not ready in time.
  Promise<> connectSocket(const std::string& token, std::optional<Attempt> attempt = std::nullopt);
  // The socket `connected` waits for was not ready in time: it is let go.
  void realtimeNotReady(const Promise<>& connected);
  // The socket `connected` waited for is ready: nothing lets it go for being late.
  void socketIsReady(const Promise<>& connected);
  // `socket` is the one that greeted: only the current socket's greeting counts.
  void handleSocketConnected(const std::shared_ptr<PusherSocket>& socket, const PusherConnectionEstablishedDTO& event,
                             const std::string& token, const Promise<>& connected);
  // Subscribes the chat's channel on `socket` and settles `connected` with the
  // outcome; a 401 first renews the user's token and asks once more.
  void joinChatChannel(const std::shared_ptr<PusherSocket>& socket, const std::string& token,
                       const Promise<>& connected, bool afterRenewal);
  // Subscribes the chat's channel on `socket`'s connection; fulfils once it is subscribed.
  Promise<> subscribeToChannel(PusherSocket& socket, const std::string& channel, PusherSocket::ChannelHandler callback);
  // The socket this connector uses now, and it is not stopped.
  bool isCurrentSocket(const std::shared_ptr<PusherSocket>& socket) const;
  Promise<> finishConnect(Attempt attempt);
  // A connected chat whose realtime channel drops is disconnected until the
  // channel is back; the host sees both in the connection state.
  void realtimeLost(const std::shared_ptr<PusherSocket>& socket);
  void realtimeBack();
  void channelRefused(const Error& error, const std::weak_ptr<PusherSocket>& socket, const std::string& token,
                      const Promise<>& connected, bool afterRenewal);
  // Asks for the channel again after a delay that grows with each attempt;
  // a later call replaces a retry still waiting.
  void askForChannelLater(const std::weak_ptr<PusherSocket>& socket, const std::string& token);
  bool mayAskForChannelAgain(const std::shared_ptr<PusherSocket>& socket, const std::string& token) const;
  // After a refusal that did not end the chat: subscribes its channel again
  // while the socket and the chat are the same and the chat is disconnected.
  void askForChannelAgain(const std::weak_ptr<PusherSocket>& socket, const std::string& token);
  // Shows the backend the user's renewed token; fulfils at once when no user is authenticated.
  Promise<> renewUserToken();
  Promise<> authenticateWith(const std::string& token);
  void fetchAgainLaterIfInHandover(bool inHandover);

  const CoreSDKConfig identity_;
  const std::shared_ptr<ChatEventHandler> events_;
  const std::shared_ptr<ClientStateStore> clientState_;
  const std::shared_ptr<SessionState> state_;
  std::atomic<bool> stopped_{false};
  // The retry of a refused channel that may still run, and how many were
  // scheduled since the channel was last subscribed.
  std::atomic<std::uint64_t> channelRetry_{0};
  std::atomic<int> channelRetryAttempts_{0};
  static constexpr int maxChannelRetryStep = 6;
  // Read and written from the main queue and from the promise queues.
  mutable std::mutex mutex_;
  std::shared_ptr<PusherSocket> pusherSocket_;
  // The chat token whose channel pusherSocket_ serves.
  std::optional<std::string> socketToken_;
  // The connect that waits for pusherSocket_ to greet and join the chat's
  // channel, until it is ready; letting the socket go fails it.
  std::optional<Promise<>> socketConnect_;
  // What this connector observes of pusherSocket_; released with it.
  platform::reactive::CancellableSet socketObservers_;
  // The connect that waits for the settings; a later connect takes its place
  // and settles it too.
  std::optional<Promise<>> waitingConnect_;
  platform::reactive::AnyCancellable settingsLoadedCancellable_;
  platform::reactive::AnyCancellable reconnectObserver_;
  std::shared_ptr<AppStateObserver> appStateObserver_;
  std::function<void()> chatForgotten_;

  // Guards starting and overtaking an attempt; never held while the host is told.
  std::mutex attemptMutex_;
  // Written under attemptMutex_; read without it.
  std::atomic<Attempt> attempt_{0};
  std::optional<Promise<>> attemptOutcome_;
};

}  // namespace talvik
