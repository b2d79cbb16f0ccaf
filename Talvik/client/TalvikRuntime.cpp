/*
 * Keeps one runtime in a process-wide slot and drives its life: made on first use, given a client
 * by each start, then torn down by shutdown or merely stopped at exit. A start publishes its
 * client under the mutex, attaches it to the session state and installs REST hooks that reach back
 * through weak pointers. Teardown stops everything first, then moves the members out under the
 * lock and releases them outside it. The currentRun functions forward to the running runtime,
 * making one if there is none.
 */
#include "Talvik/client/TalvikRuntime.hpp"

#include <atomic>

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/client/ActionHelper.hpp"
#include "Talvik/client/ClientChatAuthenticator.hpp"
#include "Talvik/client/ClientSessionSource.hpp"
#include "Talvik/client/CurrentRun.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/ProcessExit.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/foundation/Slot.hpp"
#include "platform/foundation/RunState.hpp"

namespace talvik {

namespace {

platform::Slot<std::shared_ptr<TalvikRuntime>> running;
constinit std::atomic<TalvikRuntime::StartHook> startHook{nullptr};

// They would go without the run's credentials, or with the next run's; and
// while they wait, what they capture keeps the session, which owns their
// line, from being let go.
void dropWaitingSends(const Session& session) {
  // Captures the queue handle and not the session reference, which may no longer be valid when the
  // close runs later on the main queue.
  auto drop = [queue = session.outgoingQueue()] { queue->close(); };
  if (platform::dispatch::MainLoop::isMainThread()) {
    drop();
  } else {
    platform::dispatch::Queue::main()->async(drop);
  }
}

}  // namespace

std::shared_ptr<TalvikRuntime> TalvikRuntime::current() {
  // A function-local static is initialised once, so the exit step is registered a single time
  // however many runtimes are made after a shutdown.
  static const bool stopsAtExit = (platform::dispatch::ProcessExit::addFirstStep(stopAtExit), true);
  (void)stopsAtExit;
  return running.getOrMake(make);
}

std::shared_ptr<TalvikRuntime> TalvikRuntime::make() {
  auto runtime = std::make_shared<TalvikRuntime>();
  // Done here and not in the constructor: chatContext() calls weak_from_this(), which stays empty
  // until make_shared has finished.
  auto chat = runtime->chatContext();
  runtime->withClientState([&chat](ClientState& state) { state.screens = std::move(chat); });
  return runtime;
}

void TalvikRuntime::shutdown() {
  auto previous = running.get();
  if (previous) {
    // Still the running one while it winds down: what its teardown reaches
    // through the type-level accessors must not make a new runtime.
    previous->tearDown();
    // Empties the slot only if it still holds the runtime torn down above, so one that another
    // thread has put there meanwhile is kept.
    running.with([&previous](std::shared_ptr<TalvikRuntime>& runtime) {
      if (runtime == previous) runtime.reset();
    });
  }
  // Gives up this function's own reference before the renewal, so a runtime that nothing else
  // holds is destroyed first.
  previous.reset();
  platform::RunState::renew();
}

void TalvikRuntime::stopAtExit() {
  // Uses get() and not current(), so an exit with no running runtime does not make one.
  if (auto runtime = running.get()) runtime->stop();
}

TalvikRuntime::TalvikRuntime() : runState_(platform::RunState::current()), sessionState_(SessionState::make()) {
  withClientState([](ClientState& state) {
    state.configServiceFactory = []() -> std::shared_ptr<ConfigServiceProtocol> {
      return ConfigService::make(ThemeManager::shared());
    };
  });
}

void TalvikRuntime::start(const CoreSDKConfig& identity) {
  // The client this start replaces ends before the new one is made, so
  // nothing of it is left running beside it.
  if (auto replaced = client()) replaced->stop();
  // The factory is copied out and called below, outside the accessor; one stored in the client
  // state before a start is the one that start uses.
  auto factory = withClientState([](ClientState& state) { return state.configServiceFactory; });
  auto client = TalvikChatClient::make(identity, BehaviorTypeEnum::native, factory(), clientState_, session());
  {
    // Locked for the assignment alone: session() above and actionHelper() below take this same
    // non-recursive mutex, so a wider block would deadlock.
    std::lock_guard lock(mutex_);
    client_ = client;
  }
  sessionState_->attachClient(client);
  sessionState_->attachActions(actionHelper());
  installRESTHooks(identity.botKey);
  // Loaded once into a local, so the null test and the call see the same pointer.
  if (auto hook = startHook.load()) hook();
  // Comes last, so loading begins with the client attached, the REST hooks installed and the start
  // hook run.
  client->loadSettings();
}

void TalvikRuntime::setStartHook(StartHook hook) { startHook.store(hook); }

void TalvikRuntime::installRESTHooks(const std::string& botKey) {
  // The hooks are handed to ChatAPI and HTTPClient, where a strong capture could keep the runtime
  // alive as long as they stay installed. Each lambda locks the pointer per call and has an answer
  // for a runtime that is gone: no context, not authenticated, a rejected promise, or nothing
  // done.
  std::weak_ptr<TalvikRuntime> weak = weak_from_this();
  ChatAPI::setSessionSource(std::make_shared<ClientSessionSource>(
      ClientSessionSource::Client{
          .botKey = botKey,
          .newContext = [weak]() -> std::optional<std::map<std::string, std::string>> {
            auto self = weak.lock();
            if (!self) return std::nullopt;
            return self->withClientState([](ClientState& state) { return state.newContext; });
          },
          .clearNewContext =
              [weak] {
                if (auto self = weak.lock())
                  self->withClientState([](ClientState& state) { state.newContext.reset(); });
              },
      },
      sessionState_));
  HTTPClient::setAuthenticator(std::make_shared<ClientChatAuthenticator>(
      ClientChatAuthenticator::Client{
          .isAuthenticated =
              [weak] {
                auto self = weak.lock();
                return self && self->withClientState(
                                   [](ClientState& state) { return state.authState == ChatAuthState::authenticated; });
              },
          .authenticateChat =
              [weak](bool forceRefresh) {
                auto self = weak.lock();
                auto client = self ? self->client() : nullptr;
                // Reached when the runtime is gone, and also when it is still alive but tearDown()
                // has already taken its client.
                if (!client) return Promise<>::rejected(TalvikSDKError::generic("self not available"));
                return client->authenticateChat(forceRefresh);
              },
          .refreshAuthToken =
              [weak] {
                auto self = weak.lock();
                if (auto client = self ? self->client() : nullptr) client->refreshAuthToken();
              },
      },
      sessionState_));
}

std::shared_ptr<TalvikChatClient> TalvikRuntime::client() const {
  std::lock_guard lock(mutex_);
  return client_;
}

std::shared_ptr<Session> TalvikRuntime::session() {
  std::lock_guard lock(mutex_);
  // Tested and made under the lock, so callers racing on the first use share one session. make()
  // already gets here through chatContext().
  if (!session_) session_ = std::make_shared<Session>(sessionState_);
  return session_;
}

std::shared_ptr<ActionHelper> TalvikRuntime::actionHelper() {
  std::lock_guard lock(mutex_);
  if (!actionHelper_) actionHelper_ = ActionHelper::make();
  return actionHelper_;
}

// Weak: the screens, and the presentation this runtime keeps, must not keep it alive.
ChatContext TalvikRuntime::chatContext() {
  std::weak_ptr<TalvikRuntime> weak = weak_from_this();
  // The session is held strongly, but the client is looked up at each call, so a context handed
  // out before a restart gives the newer client afterwards.
  return ChatContext{
      .session = session(),
      .client =
          [weak] {
            auto self = weak.lock();
            return self ? self->client() : nullptr;
          },
      .run = runState_,
  };
}

void TalvikRuntime::stop() {
  // The members stay in place: after a stop at exit, client() and session() still return the same
  // objects. Only tearDown() takes them out.
  if (auto chat = client()) chat->stop();
  ChatAPI::setSessionSource(nullptr);
  HTTPClient::setAuthenticator(nullptr);
  sessionState_->stop();
}

void TalvikRuntime::tearDown() {
  stop();
  // Declared outside the locked block so that these references are dropped after the mutex is
  // released; a destructor calling back into client() or session() under the lock would deadlock.
  std::shared_ptr<TalvikChatClient> client;
  std::shared_ptr<Session> session;
  std::shared_ptr<ActionHelper> helper;
  {
    std::lock_guard lock(mutex_);
    client = std::exchange(client_, nullptr);
    session = std::exchange(session_, nullptr);
    helper = std::exchange(actionHelper_, nullptr);
  }
  if (session) {
    session->dropPendingOperations();
    dropWaitingSends(*session);
  }
}

namespace currentRun {

std::shared_ptr<Session> session() { return TalvikRuntime::current()->session(); }
std::shared_ptr<SessionState> sessionState() { return TalvikRuntime::current()->sessionState(); }
std::shared_ptr<ActionHelper> actionHelper() { return TalvikRuntime::current()->actionHelper(); }
std::shared_ptr<ClientStateStore> clientState() { return TalvikRuntime::current()->clientState(); }
std::shared_ptr<TalvikChatClient> client() { return TalvikRuntime::current()->client(); }
void start(const CoreSDKConfig& identity) { TalvikRuntime::current()->start(identity); }

AuthTokenCallback authTokenCallback() {
  return TalvikRuntime::current()->withClientState([](auto& state) { return state.authTokenCallback; });
}

void setAuthTokenCallback(AuthTokenCallback callback) {
  TalvikRuntime::current()->withClientState([&](auto& state) { state.authTokenCallback = std::move(callback); });
}

}  // namespace currentRun

}  // namespace talvik
