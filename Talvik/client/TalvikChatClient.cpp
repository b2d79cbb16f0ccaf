/*
 * Gives the host its entry points and runs a chat from loading the settings to its end. The static
 * operations look up the running client or runtime state at the time of the call, and those that
 * need a client do nothing or return a default without one; the instance works on the session and
 * client state it was made with. Connecting goes to connector_, messages and realtime events to
 * events_. displayChatStep loads settings if needed, connects and presents. endChat and
 * endForgottenChat both reset through forgetConversation, which sets the flag that makes the next
 * connectChat empty the message list.
 */
#include "Talvik/client/TalvikChatClient.hpp"

#include <atomic>

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/client/ActionHelper.hpp"
#include "Talvik/client/AppStateObserver.hpp"
#include "Talvik/client/ChatPushNotifications.hpp"
#include "Talvik/client/NotificationDelegate.hpp"
#include "Talvik/client/HeadlessChatPresentation.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/client/CurrentRun.hpp"
#include "Talvik/core/Config.hpp"
#include "Talvik/core/KeychainService.hpp"
#include "Talvik/core/LifecycleVars.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/LogUtils.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/core/Resolver.hpp"
#include "Talvik/core/SentryHelper.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "Talvik/core/TalvikUtils.hpp"
#include "Talvik/core/Utils.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/system/Device.hpp"
#include "platform/foundation/Immortal.hpp"

namespace talvik {

namespace {

// Registered by the navigation layer during static initialisation, before
// any runtime exists.
constinit std::atomic<TalvikChatClient::ChatPresentationFactory> defaultPresentationFactory{nullptr};

// The type-level operations reach the running runtime's values; the instance
// uses the ones it was made with.
template <class F>
auto withClientState(F&& body) {
  return currentRun::clientState()->with(std::forward<F>(body));
}

// Returns the stored presentation or makes one on first use, in three steps: look, make, then look
// again while storing.
std::shared_ptr<ChatPresentation> presentationIn(ClientStateStore& store) {
  if (auto presentation = store.with([](ClientState& s) { return s.presentation; })) return presentation;
  // Made outside the lock: the factory may install services of its own layer.
  auto factory = defaultPresentationFactory.load();
  auto chat = store.with([](ClientState& s) { return s.screens; });
  std::shared_ptr<ChatPresentation> made = factory ? factory(chat) : nullptr;
  // Covers both a factory that was not registered and one that returned null, so callers get a
  // presentation they can use without a test.
  if (!made) made = std::make_shared<HeadlessChatPresentation>();
  return store.with([&](ClientState& s) {
    // Another thread may have stored a presentation since the first look. The stored one wins and
    // the one made here is dropped, so both callers end up with the same object.
    if (!s.presentation) s.presentation = std::move(made);
    return s.presentation;
  });
}

std::string versionText() {
  auto value = Utils::getValue("Config", "VERSION");
  return value && value->string() ? *value->string() : "0.0.0";
}

void logInfo(const std::string& line) { LogHelper::log<TalvikChatClient>({line}, LogType::info); }

// The host's type-level operations read the running runtime's chat-wide state.
std::shared_ptr<SessionState> runState() { return currentRun::sessionState(); }

}  // namespace

// Set-up and display -----------------------------------------------------------

void TalvikChatClient::start(const std::string& botKey, AuthTokenCallback authTokenCallback) {
  // The callback is moved into the set-up, which answers with the identity to run under or with
  // nothing. In the second case no run is started here, and a client from an earlier start is left
  // as it is.
  auto identity = CoreSDKConfig::setup(botKey, std::move(authTokenCallback));
  if (!identity) {
    // Nothing will connect: a host waiting for the connection hears it now.
    runState()->connectionState.send(ChatConnectionState::failed);
    return;
  }
  currentRun::start(*identity);
}

std::shared_ptr<TalvikChatClient> TalvikChatClient::shared() { return currentRun::client(); }

void TalvikChatClient::displayChat(std::optional<std::string> languageCode,
                                   std::optional<std::string> triggerDialogueId) {
  // The client pointer is held for the whole call, so a new start on another thread cannot destroy
  // the client in the middle of it.
  if (auto client = shared()) client->displayChatStep(std::move(languageCode), std::move(triggerDialogueId));
}

// Needs no client: the presentation belongs to the runtime's client state, so a chat screen can be
// closed without one.
void TalvikChatClient::closeChat() { chatPresentation()->closeChat(); }

Promise<> TalvikChatClient::endChat() {
  auto client = shared();
  if (!client) return Promise<>::fulfilled(Void{});
  Promise<> done;
  // Only success is passed on because the instance's endChat returns a promise that is already
  // fulfilled. The host is told once the local state is reset, not when the backend has answered.
  client->endChat(true).whenFulfilled(promisesQueue(), [done](const Void&) { done.fulfill(); });
  return done;
}

void TalvikChatClient::triggerDialogue(const std::string& id) {
  if (auto client = shared()) client->requestTriggerDialogue(id);
}

void TalvikChatClient::setNewContext(std::map<std::string, std::string> context) {
  // Replaces the whole context, it does not merge. An empty map still counts as a context that was
  // set; clearNewContext is what takes it away. The end of a chat clears it too, so a context for
  // the next chat has to be set after that end.
  withClientState([&](ClientState& s) { s.newContext = std::move(context); });
}

void TalvikChatClient::clearNewContext() {
  withClientState([](ClientState& s) { s.newContext.reset(); });
}

// Push notifications and credentials ---------------------------------------------

void TalvikChatClient::setAPNSDeviceToken(const std::vector<std::uint8_t>& token) {
  setAPNSDeviceToken(ChatPushNotifications::deviceTokenText(token));
}

// The token stays in the subject as its current value. Set before a chat is connected, it waits
// there until SessionState subscribes on the connected state; set later, it reaches the running
// subscription.
void TalvikChatClient::setAPNSDeviceToken(const std::string& token) { runState()->apnsDeviceToken.send(token); }

bool TalvikChatClient::saveAuthToken(const std::string& token) {
  return KeychainService(std::string(KeychainService::authTokenKey)).save(token);
}

void TalvikChatClient::notificationReceived(const Payload& userInfo) {
  if (auto client = shared()) client->processNotification(userInfo);
}

void TalvikChatClient::notificationResponseReceived(const Payload& userInfo) {
  // Unlike notificationReceived, this goes on without testing for a client, so the opening of a
  // notification is handled also when none is running yet.
  ChatPushNotifications(shared(), runState()).opened(userInfo);
}

std::shared_ptr<NotificationDelegate> TalvikChatClient::notificationDelegate() {
  // Made on the first call and shared by later ones. Its callbacks hold no client but look up the
  // running one for each notification, so the host can keep the delegate while a later start
  // replaces the client.
  static const platform::Immortal<std::shared_ptr<NotificationDelegate>> delegate(
      std::make_shared<NotificationDelegate>(NotificationDelegate::Client{
          .received =
              [](const Payload& userInfo) {
                if (auto client = shared()) client->processNotification(userInfo);
              },
          .opened = [](const Payload& userInfo) { notificationResponseReceived(userInfo); },
      }));
  return *delegate;
}

bool TalvikChatClient::isTalvikNotification(const Payload& userInfo) {
  return ChatPushNotifications::isTalvikNotification(userInfo);
}

// Published state -------------------------------------------------------------------

bool TalvikChatClient::isStarted() { return runState()->isStarted.value(); }
bool TalvikChatClient::isSocketConnected() { return runState()->connectedToPusher.value(); }
bool TalvikChatClient::isChatDisplayed() { return runState()->isChatDisplayed.value(); }
// Both flags are needed: a started chat whose socket dropped gives true and false, hence false.
// They are read one after the other, so a change in between can show.
bool TalvikChatClient::isConnected() { return isStarted() && isSocketConnected(); }

platform::reactive::Publisher<bool> TalvikChatClient::isStartedPublisher() { return runState()->isStarted.publisher(); }

platform::reactive::Publisher<bool> TalvikChatClient::isSocketConnectedPublisher() {
  return runState()->connectedToPusher.publisher();
}

platform::reactive::Publisher<bool> TalvikChatClient::isConnectedPublisher() {
  // Applies the same rule as isConnected to the latest pair, so a change of either flag is
  // evaluated again. Started true with socket false maps to false, and to true once the socket is
  // up.
  return platform::reactive::combineLatest(isStartedPublisher(), isSocketConnectedPublisher())
      .map([](const std::pair<bool, bool>& flags) { return flags.first && flags.second; });
}

ChatConnectionState TalvikChatClient::connectionState() { return runState()->connectionState.value(); }

platform::reactive::Publisher<ChatConnectionState> TalvikChatClient::connectionStatePublisher() {
  return runState()->connectionState.publisher();
}

// Switches ------------------------------------------------------------------------------

bool TalvikChatClient::verboseLogging() { return LogUtils::verboseLogging(); }

void TalvikChatClient::setVerboseLogging(bool on) {
  // The switch is set first so that the level logged next is the new one.
  LogUtils::setVerboseLogging(on);
  Session::logCurrentLogLevel();
}

bool TalvikChatClient::enableCrashReporting() { return TalvikUtils::enableCrashReporting(); }

void TalvikChatClient::setEnableCrashReporting(bool on) {
  // The setting is stored before it is applied, since applyCrashReportingSetting takes no argument
  // and has only the stored value to go by.
  TalvikUtils::setEnableCrashReporting(on);
  TalvikUtils::applyCrashReportingSetting();
}

void TalvikChatClient::setCustomTheme(std::shared_ptr<const Theme> theme) {
  auto manager = ThemeManager::shared();
  // Storing the user's theme comes first; updateCurrentTheme takes no argument and works from what
  // the manager holds.
  manager->setUserTheme(std::move(theme));
  manager->updateCurrentTheme();
}

void TalvikChatClient::setCustomTheme(const ThemeColorArguments& colors) {
  // The colours are matched by name, and two of them, chatLogElements and
  // maintenanceHeaderBackground, are not taken from the arguments but left empty.
  setCustomTheme(std::make_shared<const CustomTheme>(ThemeColors{
      .background = colors.background,
      .botMessageBackground = colors.botMessageBackground,
      .botMessageText = colors.botMessageText,
      .buttonBackground = colors.buttonBackground,
      .buttonOutline = colors.buttonOutline,
      .buttonText = colors.buttonText,
      .chatLogElements = std::nullopt,
      .navBarBackground = colors.navBarBackground,
      .navBarText = colors.navBarText,
      .inputBackground = colors.inputBackground,
      .inputText = colors.inputText,
      .userMessageBackground = colors.userMessageBackground,
      .userMessageText = colors.userMessageText,
      .buttonSelectedBackground = colors.buttonSelectedBackground,
      .defaultShadow = colors.defaultShadow,
      .inputCursor = colors.inputCursor,
      .maintenanceHeaderBackground = std::nullopt,
  }));
}

void TalvikChatClient::play() {
  // Does nothing outside the local environment. There it queues four demo actions: the first
  // finishes after 5 seconds, the second after 2, and the last two as soon as they run.
  if (Config::whereami() != "local") return;
  auto helper = ActionHelper::shared();
  struct Demo {
    int number;
    std::optional<double> finishAfter;
  };
  for (auto demo : {Demo{1, 5.0}, Demo{2, 2.0}, Demo{3, std::nullopt}, Demo{4, std::nullopt}}) {
    helper->enqueue(
        [demo]() -> std::optional<Promise<>> {
          auto number = std::to_string(demo.number);
          platform::Console::print("Executing action " + number);
          if (!demo.finishAfter) return Promise<>::fulfilled(Void{});
          Promise<> finished;
          // The promise is returned unfinished and the delayed block fulfills it later, so the
          // action counts as running until then.
          runOnMainAfter(demo.finishAfter, [finished, number] {
            platform::Console::print("Executing finishing action " + number);
            finished.fulfill();
          });
          return finished;
        },
        "Action " + std::to_string(demo.number), ActionPerformEnum::enqueue());
  }
}

TalvikSDKConfig TalvikChatClient::config() {
  auto client = shared();
  // Without a client the host reads a default configuration. With one it gets a copy made under
  // the lock, so changing that copy has no effect until it is passed to setConfig.
  if (!client) return TalvikSDKConfig{};
  std::lock_guard lock(client->mutex_);
  return client->config_;
}

void TalvikChatClient::setConfig(TalvikSDKConfig value) {
  auto client = shared();
  // A configuration set before there is a client is dropped, not remembered. The host has to set
  // it after start; setDelegate follows the same rule.
  if (!client) return;
  std::lock_guard lock(client->mutex_);
  client->config_ = std::move(value);
}

std::shared_ptr<TalvikChatClientDelegate> TalvikChatClient::delegate() {
  auto client = shared();
  return client ? client->hostDelegate() : nullptr;
}

void TalvikChatClient::setDelegate(std::shared_ptr<TalvikChatClientDelegate> value) {
  auto client = shared();
  if (!client) return;
  std::lock_guard lock(client->mutex_);
  client->delegate_ = std::move(value);
}

// Process-wide state ---------------------------------------------------------------------

BehaviorTypeEnum TalvikChatClient::behaviorType() {
  return withClientState([](ClientState& s) { return s.behaviorType; });
}

TalvikChatClient::AuthState TalvikChatClient::authState() {
  return withClientState([](ClientState& s) { return s.authState; });
}

void TalvikChatClient::setAuthState(AuthState state) {
  withClientState([&](ClientState& s) { s.authState = state; });
}

std::optional<std::map<std::string, std::string>> TalvikChatClient::newContext() {
  return withClientState([](ClientState& s) { return s.newContext; });
}

std::optional<std::string> TalvikChatClient::pendingTriggerDialogueId() {
  return withClientState([](ClientState& s) { return s.pendingTriggerDialogueId; });
}

std::optional<bool> TalvikChatClient::pendingIncludeGreeting() {
  return withClientState([](ClientState& s) { return s.pendingIncludeGreeting; });
}

std::optional<bool> TalvikChatClient::pendingShouldGreet() {
  return withClientState([](ClientState& s) { return s.pendingShouldGreet; });
}

void TalvikChatClient::setPendingTrigger(std::optional<std::string> dialogueId, std::optional<bool> includeGreeting,
                                         std::optional<bool> shouldGreet) {
  // Goes through the store's own method, so the id and its two greeting flags are handed over
  // together. displayChatStep passes them to the next connect.
  currentRun::clientState()->setPendingTrigger(std::move(dialogueId), includeGreeting, shouldGreet);
}

std::optional<ConnectionDTO> TalvikChatClient::connectionResponse() {
  return withClientState([](ClientState& s) { return s.connectionResponse; });
}

void TalvikChatClient::setConnectionResponse(std::optional<ConnectionDTO> response) {
  withClientState([&](ClientState& s) { s.connectionResponse = std::move(response); });
}

std::shared_ptr<ChatPresentation> TalvikChatClient::chatPresentation() {
  return presentationIn(*currentRun::clientState());
}

void TalvikChatClient::setChatPresentation(std::shared_ptr<ChatPresentation> presentation) {
  // Passing null forgets the current presentation, and the next use makes a new one through
  // presentationIn.
  withClientState([&](ClientState& s) { s.presentation = std::move(presentation); });
}

void TalvikChatClient::setDefaultChatPresentationFactory(ChatPresentationFactory factory) {
  // Takes effect for a client state that holds no presentation yet. One that was already made
  // stays in use.
  defaultPresentationFactory.store(factory);
}

void TalvikChatClient::setConfigServiceFactory(ConfigServiceFactory factory) {
  withClientState([&](ClientState& s) { s.configServiceFactory = std::move(factory); });
}

// The instance ------------------------------------------------------------------------------

TalvikChatClient::TalvikChatClient(CoreSDKConfig config, BehaviorTypeEnum behaviorType,
                                   std::shared_ptr<ConfigServiceProtocol> configService,
                                   std::shared_ptr<ClientStateStore> clientState, std::shared_ptr<Session> session)
    : configService_(std::move(configService)),
      coreConfig_(std::move(config)),
      clientState_(std::move(clientState)),
      session_(std::move(session)),
      events_(ChatEventHandler::make(session_)),
      connector_(ChatConnector::make(coreConfig_, events_, clientState_, session_->sharedState())) {
  // The type-level behaviorType reads this store, so the value goes there rather than into the
  // client. In the initialisers above, events_ and connector_ are built from session_, coreConfig_
  // and clientState_, because the parameters are moved from by then; those members must therefore
  // be declared before them.
  clientState_->with([&](ClientState& s) { s.behaviorType = behaviorType; });
  TalvikUtils::applyCrashReportingSetting();
  state().connectionState.send(ChatConnectionState::disconnected);
  // The store may have served an earlier client, so a new one starts out with no sign-in state and
  // no accepted user token.
  clientState_->with([](ClientState& s) {
    s.authState = AuthState::none;
    s.userTokenAccepted = false;
  });
}

std::shared_ptr<TalvikChatClient> TalvikChatClient::make(CoreSDKConfig config, BehaviorTypeEnum behaviorType,
                                                         std::shared_ptr<ConfigServiceProtocol> configService,
                                                         std::shared_ptr<ClientStateStore> clientState,
                                                         std::shared_ptr<Session> session) {
  // Construction and wiring are separate steps: weak and shared pointers to the client exist only
  // once make_shared has returned, so the constructor could not register the client itself.
  // Clients should be made here, not by the constructor alone.
  auto client = std::make_shared<TalvikChatClient>(std::move(config), behaviorType, std::move(configService),
                                                   std::move(clientState), std::move(session));
  // The session resolves the client when it is first used, so the client is
  // registered before the observers make that first use; the session and the
  // app-state observer know it by their own interfaces.
  Resolver::shared().register_(client);
  Resolver::shared().register_(std::shared_ptr<SessionClient>(client));
  Resolver::shared().register_(std::shared_ptr<AppStateClient>(client));
  // The client owns the connector, which keeps this handler. A strong capture would make the two
  // hold each other.
  client->connector_->setChatForgottenHandler([weak = std::weak_ptr<TalvikChatClient>(client)] {
    if (auto self = weak.lock()) self->endForgottenChat();
  });
  client->state().setupObservers();

  auto levelName = LogHelper::levelNameInUse();
  auto locale = platform::Device::localeIdentifier();
  auto version = versionText();
  SentryHelper::addScopeTags({{"version", version}, {"logLevel", levelName}, {"deviceLocale", locale}});
  logInfo("Ground: " + Config::whereami());
  logInfo("💬 Initializing Talvik SDK [v" + version + "] (" + Config::environmentDisplayName() + ")");
  logInfo("Log level: " + levelName);
  logInfo("Device locale: " + locale);
  SentryHelper::addBreadcrumb("TalvikChatClient");
  return client;
}

Promise<> TalvikChatClient::loadSettings() {
  Promise<> result;
  // Only finished settings end the call here. A second call during a load would fetch again, which
  // is why displayChatStep tests isStarted before it calls.
  if (state().settingsLoaded.value()) {
    result.fulfill();
    return result;
  }
  // Sent before the fetch, not after it, so that a display request arriving during the load sees
  // one under way and does not begin another.
  state().isStarted.send(true);
  std::weak_ptr<TalvikChatClient> weak = shared_from_this();
  configService_->fetchConfig(coreConfig_.botKey)
      .whenFulfilled(promisesQueue(),
                     [result, weak](const ConfigFetchResult& answer) {
                       // A replaced client's settings are not the running chat's.
                       auto self = weak.lock();
                       if (!self || self->isStopped()) return result.reject(ChatConnector::stoppedError());
                       SentryHelper::addBreadcrumb("TalvikChatClient");
                       // The bot id and the languages are stored before settingsLoaded is sent, so
                       // whoever waits for that flag finds both in place.
                       self->state().setBotId(answer.settingsId);
                       self->state().setLanguages(answer.languages);
                       self->state().settingsLoaded.send(true);
                       result.fulfill();
                     })
      .whenRejected(promisesQueue(), [result, weak](const Error& error) {
        auto self = weak.lock();
        // A client that was stopped still rejects its own promise but leaves the connection state
        // alone. Otherwise a late failure would mark the chat of the client that replaced it as
        // failed.
        if (!self || self->isStopped()) return result.reject(error);
        LogHelper::log<TalvikChatClient>({"Failed to load config, error: " + error.description()}, LogType::error);
        self->state().connectionState.send(ChatConnectionState::failed);
        result.reject(error);
      });
  return result;
}

void TalvikChatClient::displayChatStep(std::optional<std::string> languageCode,
                                       std::optional<std::string> triggerDialogueId) {
  // The web behaviour only presents: no settings are loaded, nothing connects here, and the
  // language and dialogue id are not used.
  if (clientState_->with([](ClientState& s) { return s.behaviorType; }) == BehaviorTypeEnum::web) {
    presentChat();
    return;
  }
  // Also stores an empty language, so a call without one replaces what an earlier call had set.
  state().setLanguageCode(languageCode);
  if (triggerDialogueId) clientState_->setPendingTrigger(triggerDialogueId, true, false);
  // An ended chat cleared the settings with the rest of its state; without a
  // load under way the connect below would wait for them forever.
  if (!state().isStarted.value()) loadSettings();
  // A copy of the whole state gives one consistent set of id and flags. The id need not come from
  // this call: displayChat without an id still connects with one the host left through
  // setPendingTrigger.
  auto pending = clientState_->with([](ClientState& s) { return s; });
  connectChat(state().languageCode(), pending.pendingTriggerDialogueId, pending.pendingIncludeGreeting,
              pending.pendingShouldGreet);
  // The screen is shown without waiting for the promise of the connect, so it can appear while the
  // chat is still connecting.
  presentChat();
  // On a chat that is already connected, an id that is still pending is requested directly. The
  // request clears the pending values when the backend accepts it, so the next connect does not
  // carry them again.
  if (triggerDialogueId && clientState_->with([](ClientState& s) { return s.pendingTriggerDialogueId; }) &&
      state().connectionState.value() == ChatConnectionState::connected) {
    requestTriggerDialogue(*triggerDialogueId);
  }
}

void TalvikChatClient::presentChat() {
  auto behavior = clientState_->with([](ClientState& s) { return s.behaviorType; });
  presentationIn(*clientState_)->presentChat(behavior);
}

void TalvikChatClient::closePresentedChat() { presentationIn(*clientState_)->closeChat(); }

std::shared_ptr<TalvikChatClientDelegate> TalvikChatClient::hostDelegate() const {
  std::lock_guard lock(mutex_);
  return delegate_;
}

// Connects through the connector after removing what an ended chat left in the list. The flag is
// read and cleared in one step, so of two connects only one empties the list. A stopped client
// does not touch it and leaves the clearing to its successor.
Promise<> TalvikChatClient::connectChat(std::optional<std::string> languageCode,
                                        std::optional<std::string> triggerDialogueId,
                                        std::optional<bool> includeGreeting, std::optional<bool> shouldGreet) {
  // What an ended chat left on screen goes once the next one starts, which
  // may count its message ids from the start again; also when a later start
  // made this client, since the list outlives the client that ended it.
  if (!isStopped() && state().endedChatListed.exchange(false)) clearMessages();
  return connector_->connect(std::move(languageCode), std::move(triggerDialogueId), includeGreeting, shouldGreet);
}

void TalvikChatClient::clearMessages() {
  // Drop what is still queued first, so nothing of the old conversation is
  // applied after the list was emptied.
  session_->dropPendingOperations();
  // The event handler forgets the ended chat's message ids as the list empties.
  session_->enqueue(MessageOperation::clearChat());
}

Promise<> TalvikChatClient::endChat(bool sendUserLeft) {
  // The channel goes first, before the state is taken apart, so that its events do not go on
  // feeding a chat that is ending.
  connector_->dropRealtime();
  // The conversation goes first: a reader of the state that asks whether one
  // is open must not take the end for the drop of an open chat's connection.
  state().hasConnection.send(false);
  // With hasConnection already false, SessionState takes this disconnect for an end and stops the
  // regular fetch and the connection monitor.
  state().connectionState.send(ChatConnectionState::disconnected);
  state().connectedToPusher.send(false);
  clearMessages();
  // Without a token there is no conversation left to leave (it ended
  // before, or never opened).
  if (sendUserLeft && state().chatToken()) {
    // The token test above has to come before resetState, which clears the token and would make it
    // fail. A failed request is only logged, since the chat ends on this side either way.
    ChatAPI::endChat().whenRejected(promisesQueue(), [](const Error& error) {
      LogHelper::log<TalvikChatClient>({"Failed to end chat " + error.description()}, LogType::error);
    });
  }
  resetState();
  // Already fulfilled: callers such as restartChat go on once the local state is reset, whatever
  // becomes of the request.
  return Promise<>::fulfilled(Void{});
}

void TalvikChatClient::endForgottenChat() {
  if (isStopped()) return;
  LogHelper::log<TalvikChatClient>({"The backend no longer knows this chat: the chat has ended"}, LogType::error);
  // Nothing is left to leave on the backend's side. What the user had (the
  // messages, unsent ones among them) stays until the next chat starts. The
  // settings stay good, so the next connect opens a new chat without loading
  // them again.
  connector_->dropRealtime();
  // Calls forgetConversation and not resetState, because the latter also drops the session's
  // pending operations, and with them message changes the user should still see.
  forgetConversation();
  // The reset just cleared both flags, so they are raised again here. With isStarted true
  // displayChatStep skips the load, and with settingsLoaded true loadSettings returns at once. The
  // bot id and languages behind them were not cleared.
  state().settingsLoaded.send(true);
  state().isStarted.send(true);
  // Sent last, so an observer that reacts to the end finds the conversation forgotten and the
  // flags ready for a new connect.
  state().connectionState.send(ChatConnectionState::conversationEnded);
}

Promise<> TalvikChatClient::restartChat(std::optional<std::string> languageCode) {
  Promise<> result;
  std::weak_ptr<TalvikChatClient> weak = shared_from_this();
  endChat(true).whenFulfilled(promisesQueue(), [weak, result, languageCode](const Void&) {
    auto self = weak.lock();
    if (!self) return result.reject(TalvikSDKError::generic("self not available"));
    // The reset cleared the settings flag and nothing else reloads them.
    self->loadSettings();
    // The reset keeps the language code, so a restart without one stays in the last language:
    // after a chat in "de", an empty argument connects with "de" again. The load's promise is not
    // awaited, as the connect itself waits for the settings.
    self->connectChat(languageCode ? languageCode : self->state().languageCode(), std::nullopt, std::nullopt,
                      std::nullopt)
        .whenFulfilled(promisesQueue(), [result](const Void&) { result.fulfill(); })
        .whenRejected(promisesQueue(), [result](const Error& error) {
          LogHelper::log<TalvikChatClient>({"Failed restart conversation: " + error.description()}, LogType::error);
          result.reject(error);
        });
  });
  return result;
}

Promise<> TalvikChatClient::deleteChat() {
  Promise<> result;
  std::weak_ptr<TalvikChatClient> weak = shared_from_this();
  // The backend deletes first. If that fails, the error is passed on and the local chat stays as
  // it was, so the user can go on or try again.
  ChatAPI::deleteChat()
      .whenFulfilled(promisesQueue(),
                     [weak, result](const Void&) {
                       auto self = weak.lock();
                       // The chat is already deleted at this point, so a client that is gone does
                       // not turn the result into a failure.
                       if (!self) return result.fulfill();
                       // False leaves out the request to end the chat, which the deletion has made
                       // needless.
                       self->endChat(false).pipe(result);
                     })
      .whenRejected(promisesQueue(), [result](const Error& error) { result.reject(error); });
  return result;
}

Promise<> TalvikChatClient::runHandoverEnd(std::function<void()> onSuccess) {
  Promise<> result;
  ChatAPI::endHandover(EndHandoverRequest{})
      .whenFulfilled(promisesQueue(),
                     [result, onSuccess](const Void&) {
                       // Runs before the promise is fulfilled, so whoever waits for it sees the
                       // changed state. The callback may be empty, as endHandover passes it.
                       if (onSuccess) onSuccess();
                       result.fulfill();
                     })
      .whenRejected(promisesQueue(), [result](const Error& error) { result.reject(error); });
  return result;
}

Promise<> TalvikChatClient::leaveHandoverQueue() {
  // Holds the session instead of the client, so the state is updated even if the client is gone
  // when the answer comes. SessionState then stops the poll and, for an open conversation, starts
  // the regular fetch.
  return runHandoverEnd([session = session_] {
    session->sharedState()->handoverState.send(HandoverStatus{HandoverState::ended, std::nullopt});
  });
}

// Does not change the hand-over state itself; success only means that the backend took the
// request.
Promise<> TalvikChatClient::endHandover() { return runHandoverEnd(nullptr); }

void TalvikChatClient::resetState() {
  session_->dropPendingOperations();
  forgetConversation();
}

void TalvikChatClient::forgetConversation() {
  // The reset comes first, which also stops the timers, so they do not fetch for the old chat
  // while the rest is cleared.
  state().reset();
  state().endedChatListed.store(true);
  // The next chat has to register the device again: SessionState queues uploadAPNSTokenIfNeeded
  // when that chat connects and a token is there.
  TalvikUtils::setIsAPNSTokenUploaded(false);
  clientState_->with([](ClientState& s) {
    // The next chat's user is not known to be signed in until it authenticates.
    s.userTokenAccepted = false;
    // A dialogue still waiting belonged to the ended chat and must not open in the next one. The
    // same goes for the stored connection answer.
    s.clearPendingTrigger();
    s.connectionResponse.reset();
  });
  LifecycleVars::setMaintenanceAlertDismissed(false);
  clientState_->with([](ClientState& s) { s.newContext.reset(); });
}

void TalvikChatClient::requestTriggerDialogue(const std::string& id) {
  // A request made while not connected is dropped, not kept for later. For a dialogue that should
  // open once the chat connects, the id has to go through displayChat, which stores it as pending.
  if (state().connectionState.value() != ChatConnectionState::connected) return;
  ChatAPI::triggerDialogue(TriggerDialogueRequest{id})
      .whenFulfilled(promisesQueue(),
                     [state = clientState_](const TriggerDialogueResponseModel&) { state->clearPendingTrigger(); });
}

// Realtime events, the latest answers and push notifications ---------------------------------

void TalvikChatClient::handleChannelEvent(const PusherSocket::ChannelEvent& event) {
  events_->handleChannelEvent(event);
}
// The timers in SessionState come in here through the SessionClient interface, both for the
// regular fetch and for the hand-over poll.
void TalvikChatClient::fetchLatestMessages() { events_->fetchLatestMessages(); }
void TalvikChatClient::mergeLatestMessages(const LatestMessageDTO& answer) { events_->mergeLatestMessages(answer); }
void TalvikChatClient::mergeLatestMessages(LatestMessageDTO&& answer) {
  // The named parameter is an lvalue, so without the move this would pick the overload that takes
  // a const reference.
  events_->mergeLatestMessages(std::move(answer));
}
bool TalvikChatClient::isDuplicate(const std::shared_ptr<ChatMessage>& message) {
  return events_->isDuplicate(message);
}

std::optional<std::string> TalvikChatClient::mappedLocalId(const std::string& serverId) const {
  return events_->mappedLocalId(serverId);
}

void TalvikChatClient::setMessageIdMapping(const std::string& serverId, const std::string& localId) {
  events_->setMessageIdMapping(serverId, localId);
}

void TalvikChatClient::processNotification(const Payload& userInfo) {
  // Passes a weak pointer, so handling a notification does not by itself keep a replaced client
  // alive.
  ChatPushNotifications(weak_from_this(), session_->sharedState()).received(userInfo);
}

// Instance methods use the state of the session they were made with, whereas the static ones ask
// for the running runtime's through runState. The reference should be used at once and not stored,
// since it does not keep the state alive.
SessionState& TalvikChatClient::state() const { return *session_->sharedState(); }

}  // namespace talvik
