#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Talvik/client/ClientState.hpp"
#include "Talvik/client/CoreSDKConfig.hpp"
#include "platform/foundation/RunState.hpp"

namespace talvik {

class ActionHelper;
class Session;
class SessionState;
class TalvikChatClient;

// Owns the library's process-wide state: the chat-wide session state and the
// session's message list, the chat client with its settings service and
// realtime socket, the REST layer's hooks (which carry the bot key of the
// start) and the action queue. The first start makes it, or the first read of
// the chat-wide state before one; the type-level accessors of
// TalvikChatClient, Session and ActionHelper reach the instances of the
// running one.
//
// It ends in one order, whether shutdown() ends it, a later start replaces
// its client (step 1, for that client) or the process exits:
//   1. the chat client stops: no settings wait or reconnect follow-up is
//      left, and the realtime socket leaves its channel and closes without
//      waiting for the peer;
//   2. the REST layer's hooks are taken back: a request made after this
//      carries no chat token or bot key and renews no host token;
//   3. the session's observers and timers end;
//   4. on shutdown() only: the session's pending operations and the sends
//      still waiting their turn (or handed over later) are dropped, the
//      action queue is released and the objects are let go (with the host's
//      token callback and the client's other values), each freed when the
//      last task still holding it returns;
//   5. on shutdown() only, last: the run's state (platform::RunState: file
//      locations, host details, resources directory, environment flags,
//      service locator, themes, applied settings, navigation screens, the
//      feedback questionnaire shown and the web view) is renewed; the old one
//      ends once no task holds it.
// At process exit steps 1 to 3 are the first exit step, before the
// platform's own (see platform::dispatch::ProcessExit); the runtime stays the
// running one and is never destroyed, so a task still running then finds a
// stopped runtime, not a new one.
class TalvikRuntime : public std::enable_shared_from_this<TalvikRuntime> {
public:
  using ClientState = talvik::ClientState;

  // The running runtime, made on first use.
  static std::shared_ptr<TalvikRuntime> current();
  // Tears the running runtime down (if any) and renews the run's state; the
  // next use makes a new runtime.
  static void shutdown();

  // Makes the client of the identity (replacing an earlier one), hands the
  // REST layer the bot key and the client's authentication, runs the start
  // hook and starts loading the remote settings.
  void start(const CoreSDKConfig& identity);

  // What a higher layer installs into the lower ones at every start (the
  // user interface's SVG renderer for image fetches), so that it is there
  // before anything is shown. Registered during static initialisation.
  using StartHook = void (*)();
  static void setStartHook(StartHook hook);

  // The client of the last start; null before one.
  std::shared_ptr<TalvikChatClient> client() const;
  // Made with the runtime; it reads the client of the latest start.
  std::shared_ptr<Session> session();
  const std::shared_ptr<SessionState>& sessionState() const { return sessionState_; }
  std::shared_ptr<ActionHelper> actionHelper();
  // What the screens are handed: this runtime's session, latest client and run's state.
  ChatContext chatContext();

  // The client's values; each client this runtime makes is handed them.
  const std::shared_ptr<ClientStateStore>& clientState() const { return clientState_; }
  template <class F>
  auto withClientState(F&& body) {
    return clientState_->with(std::forward<F>(body));
  }

  TalvikRuntime();

private:
  // Steps 1 to 3 of the order above.
  void stop();
  void tearDown();
  void installRESTHooks(const std::string& botKey);
  static std::shared_ptr<TalvikRuntime> make();
  static void stopAtExit();

  // The run's state current when it was made, so what the host set before
  // the first start (theme, environment, file locations) belongs to it.
  const std::shared_ptr<platform::RunState> runState_;
  const std::shared_ptr<SessionState> sessionState_;
  const std::shared_ptr<ClientStateStore> clientState_ = std::make_shared<ClientStateStore>();
  mutable std::mutex mutex_;
  std::shared_ptr<TalvikChatClient> client_;
  std::shared_ptr<Session> session_;
  std::shared_ptr<ActionHelper> actionHelper_;
};

}  // namespace talvik
