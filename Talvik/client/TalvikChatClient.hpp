#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Talvik/client/AppStateObserver.hpp"
#include "Talvik/client/BehaviorTypeEnum.hpp"
#include "Talvik/client/ChatConnectionState.hpp"
#include "Talvik/client/ChatConnector.hpp"
#include "Talvik/client/ChatContext.hpp"
#include "Talvik/client/ChatEventHandler.hpp"
#include "Talvik/client/ChatPresentation.hpp"
#include "Talvik/client/ClientState.hpp"
#include "Talvik/api/ConfigService.hpp"
#include "Talvik/api/PusherSocket.hpp"
#include "Talvik/model/conversation/LatestMessageDTO.hpp"
#include "Talvik/api/appearance/CustomTheme.hpp"
#include "Talvik/client/CoreSDKConfig.hpp"
#include "Talvik/client/SessionClient.hpp"
#include "Talvik/client/TalvikChatClientDelegate.hpp"
#include "Talvik/client/TalvikSDKConfig.hpp"
#include "Talvik/core/Loggable.hpp"
#include "Talvik/core/Promise.hpp"
#include "Talvik/model/conversation/ConnectionDTO.hpp"
#include "platform/dispatch/Timer.hpp"
#include "platform/reactive/AnyCancellable.hpp"
#include "platform/reactive/Publisher.hpp"

namespace talvik {

class NotificationDelegate;
class Session;
class SessionState;

// The host's entry point and the one object that owns a conversation. The
// host calls the static operations from its main thread; they reach the
// client made by the last start(), which the runtime (TalvikRuntime) owns.
// Most published state lives in the session's state. The concerns are units
// of their own: connecting (ChatConnector), the realtime events and latest
// answers (ChatEventHandler) and push notifications (ChatPushNotifications).
class TalvikChatClient : public SessionClient,
                         public AppStateClient,
                         public std::enable_shared_from_this<TalvikChatClient>,
                         public LoggableDefaults {
public:
  // The result of the last user authentication.
  using AuthState = ChatAuthState;
  using ConfigServiceFactory = talvik::ConfigServiceFactory;
  using Payload = nlohmann::json;  // a push payload's user info

  // Set-up and display ------------------------------------------------------

  // Builds the identity, makes a new shared client (replacing any earlier
  // one) and starts loading the remote settings.
  static void start(const std::string& botKey, AuthTokenCallback authTokenCallback = nullptr);
  static std::shared_ptr<TalvikChatClient> shared();
  static void displayChat(std::optional<std::string> languageCode = std::nullopt,
                          std::optional<std::string> triggerDialogueId = std::nullopt);
  static void closeChat();
  static Promise<> endChat();
  static void triggerDialogue(const std::string& id);
  static void setNewContext(std::map<std::string, std::string> context);
  static void clearNewContext();

  // Push notifications and credentials ---------------------------------------

  // Two lower-case hexadecimal digits per byte.
  static void setAPNSDeviceToken(const std::vector<std::uint8_t>& token);
  static void setAPNSDeviceToken(const std::string& token);
  static bool saveAuthToken(const std::string& token);
  static void notificationReceived(const Payload& userInfo);
  static void notificationResponseReceived(const Payload& userInfo);
  static bool isTalvikNotification(const Payload& userInfo);
  // The one delegate the host installs in its notification centre.
  static std::shared_ptr<NotificationDelegate> notificationDelegate();

  // Published state ------------------------------------------------------------

  static bool isStarted();
  static bool isSocketConnected();
  static bool isChatDisplayed();
  static bool isConnected();
  static platform::reactive::Publisher<bool> isStartedPublisher();
  static platform::reactive::Publisher<bool> isSocketConnectedPublisher();
  static platform::reactive::Publisher<bool> isConnectedPublisher();
  static ChatConnectionState connectionState();
  static platform::reactive::Publisher<ChatConnectionState> connectionStatePublisher();

  // Switches -------------------------------------------------------------------

  static bool verboseLogging();
  static void setVerboseLogging(bool on);
  static bool enableCrashReporting();
  static void setEnableCrashReporting(bool on);
  // The host's theme; it takes precedence over the remote settings' theme.
  static void setCustomTheme(std::shared_ptr<const Theme> theme);
  // The colour form: named optional colours, the rest of the theme empty.
  struct ThemeColorArguments {
    ThemeColor background;
    ThemeColor botMessageBackground;
    ThemeColor botMessageText;
    ThemeColor buttonBackground;
    ThemeColor buttonOutline;
    ThemeColor buttonSelectedBackground;
    ThemeColor buttonText;
    ThemeColor defaultShadow;
    ThemeColor inputBackground;
    ThemeColor inputCursor;
    ThemeColor inputText;
    ThemeColor navBarBackground;
    ThemeColor navBarText;
    ThemeColor userMessageBackground;
    ThemeColor userMessageText;
  };
  static void setCustomTheme(const ThemeColorArguments& colors);
  // Four demonstration actions, in the "local" environment only.
  static void play();

  // The shared client's options and delegate; they need a started client.
  static TalvikSDKConfig config();
  static void setConfig(TalvikSDKConfig config);
  static std::shared_ptr<TalvikChatClientDelegate> delegate();
  static void setDelegate(std::shared_ptr<TalvikChatClientDelegate> delegate);

  // The client's values, kept by the runtime across starts ---------------------

  static BehaviorTypeEnum behaviorType();
  static AuthTokenCallback authTokenCallback() { return TalvikSDKConfig::getAuthToken(); }
  static AuthState authState();
  static void setAuthState(AuthState state);
  static std::optional<std::map<std::string, std::string>> newContext();
  static std::optional<std::string> pendingTriggerDialogueId();
  static std::optional<bool> pendingIncludeGreeting();
  static std::optional<bool> pendingShouldGreet();
  // Sets the dialogue to trigger with the next connect and its greeting switches.
  static void setPendingTrigger(std::optional<std::string> dialogueId, std::optional<bool> includeGreeting,
                                std::optional<bool> shouldGreet);
  static std::optional<ConnectionDTO> connectionResponse();
  static void setConnectionResponse(std::optional<ConnectionDTO> response);

  // Where the chat screens are shown: the one set last, else the default.
  static std::shared_ptr<ChatPresentation> chatPresentation();
  // Null goes back to the default.
  static void setChatPresentation(std::shared_ptr<ChatPresentation> presentation);
  // Makes the default presentation: the navigation layer registers its real
  // screens here when it is linked in (safe during static initialisation);
  // without a factory the default is the recording stand-in. The factory is
  // handed the running chat its screens work on.
  using ChatPresentationFactory = std::shared_ptr<ChatPresentation> (*)(const ChatContext& chat);
  static void setDefaultChatPresentationFactory(ChatPresentationFactory factory);
  // How the next start makes the client's settings service (tests replace it).
  static void setConfigServiceFactory(ConfigServiceFactory factory);

  // The instance ---------------------------------------------------------------

  // The initializer: stores the identity and the settings service, publishes
  // `disconnected`, registers the client and installs the session's observers.
  // `clientState` holds the values that outlive a start; its maker keeps it.
  // `session` is the conversation and chat-wide state it works on.
  static std::shared_ptr<TalvikChatClient> make(CoreSDKConfig config, BehaviorTypeEnum behaviorType,
                                                std::shared_ptr<ConfigServiceProtocol> configService,
                                                std::shared_ptr<ClientStateStore> clientState,
                                                std::shared_ptr<Session> session);

  // Loads the remote settings once; later calls fulfil at once.
  Promise<> loadSettings();

  // Showing and ending a chat.
  void displayChatStep(std::optional<std::string> languageCode, std::optional<std::string> triggerDialogueId);
  void presentChat();
  // Closes the chat screens of this client's presentation.
  void closePresentedChat();
  Promise<> connectChat(std::optional<std::string> languageCode = std::nullopt,
                        std::optional<std::string> triggerDialogueId = std::nullopt,
                        std::optional<bool> includeGreeting = std::nullopt,
                        std::optional<bool> shouldGreet = std::nullopt);
  Promise<> endChat(bool sendUserLeft);
  // The backend no longer knows the chat: it ends, says so, and the state
  // becomes conversationEnded; the message list stays until the next connect
  // opens a new chat.
  void endForgottenChat();
  void resetState();
  Promise<> restartChat(std::optional<std::string> languageCode = std::nullopt);
  Promise<> deleteChat();
  Promise<> leaveHandoverQueue();
  Promise<> endHandover();
  void requestTriggerDialogue(const std::string& id);
  void processNotification(const Payload& userInfo);

  // User authentication with the host's token (the connector's).
  Promise<> authenticateChat(bool forceRefresh) { return connector_->authenticateChat(forceRefresh); }
  std::optional<std::string> getAuthToken(bool forceRefresh) { return connector_->getAuthToken(forceRefresh); }
  // Blocks the calling thread until the host settles the token promise.
  std::optional<std::string> refreshAuthToken() { return connector_->refreshAuthToken(); }
  static void removeStoredAuthToken() { ChatConnector::removeStoredAuthToken(); }

  // Realtime events and the "latest" answers (the event handler's).
  void handleChannelEvent(const PusherSocket::ChannelEvent& event);
  // Main queue: the list it checks is changed there.
  void mergeLatestMessages(const LatestMessageDTO& answer);
  void mergeLatestMessages(LatestMessageDTO&& answer);
  bool isDuplicate(const std::shared_ptr<ChatMessage>& message);
  std::shared_ptr<PusherSocket> pusherSocket() const { return connector_->pusherSocket(); }
  std::shared_ptr<AppStateObserver> appStateObserver() const { return connector_->appStateObserver(); }

  // What the session's timers and the app-state observer call.
  void fetchLatestMessages() override;
  void reconnectSocketIfNeeded() override { connector_->reconnectSocketIfNeeded(); }
  std::optional<bool> realtimeIsConnected() const override { return connector_->realtimeIsConnected(); }
  void disconnectSocket() override { connector_->disconnectSocket(); }

  const CoreSDKConfig& coreConfig() const { return coreConfig_; }
  const std::shared_ptr<ConfigServiceProtocol>& configService() const { return configService_; }

  // The delegate the host set; null when none.
  std::shared_ptr<TalvikChatClientDelegate> hostDelegate() const override;

  // Server message id → the local id of the message the user sent.
  std::optional<std::string> mappedLocalId(const std::string& serverId) const;
  void setMessageIdMapping(const std::string& serverId, const std::string& localId) override;

  // Leaves the realtime channel and every observation and follow-up of the
  // client; the runtime calls it when it tears down or a later start replaces
  // the client. What a stopped client's requests answer later changes nothing.
  void stop() { connector_->stop(); }
  bool isStopped() const { return connector_->isStopped(); }

  TalvikChatClient(CoreSDKConfig config, BehaviorTypeEnum behaviorType,
                   std::shared_ptr<ConfigServiceProtocol> configService, std::shared_ptr<ClientStateStore> clientState,
                   std::shared_ptr<Session> session);

private:
  Promise<> runHandoverEnd(std::function<void()> onSuccess);
  // Empties the message list, dropping what is still queued for it.
  void clearMessages();
  // What resetState clears but the message list and its queue.
  void forgetConversation();
  SessionState& state() const;

  // The instance's fields are read and written from the main queue and from
  // the promise queues.
  mutable std::mutex mutex_;
  std::shared_ptr<ConfigServiceProtocol> configService_;
  CoreSDKConfig coreConfig_;
  TalvikSDKConfig config_;
  std::shared_ptr<TalvikChatClientDelegate> delegate_;
  const std::shared_ptr<ClientStateStore> clientState_;
  const std::shared_ptr<Session> session_;
  const std::shared_ptr<ChatEventHandler> events_;
  // Connecting the chat, its realtime channel and the user's authentication.
  const std::shared_ptr<ChatConnector> connector_;
};

}  // namespace talvik
