#pragma once

#include <memory>

#include "Talvik/client/AuthTokenCallback.hpp"

namespace talvik {

class ActionHelper;
class ClientStateStore;
class Session;
class SessionState;
class TalvikChatClient;
struct CoreSDKConfig;

// What the host's type-level entry points (TalvikChatClient's static
// operations, Session::shared(), ActionHelper::shared(), the token callback)
// reach in the running runtime.
// The objects the runtime owns include this rather than the runtime itself,
// so they never depend on their owner.
namespace currentRun {

std::shared_ptr<Session> session();
std::shared_ptr<SessionState> sessionState();
std::shared_ptr<ActionHelper> actionHelper();
std::shared_ptr<ClientStateStore> clientState();
// The client of the last start; null before one.
std::shared_ptr<TalvikChatClient> client();
void start(const CoreSDKConfig& identity);
AuthTokenCallback authTokenCallback();
void setAuthTokenCallback(AuthTokenCallback callback);

}  // namespace currentRun

}  // namespace talvik
