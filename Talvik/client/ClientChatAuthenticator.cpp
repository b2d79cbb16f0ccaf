/*
 * Answers questions about the chat's authentication: the connection is read from the session state
 * on each call, and the rest goes to the client's functions, which must be set.
 */
#include "Talvik/client/ClientChatAuthenticator.hpp"

#include "Talvik/client/SessionState.hpp"

namespace talvik {

bool ClientChatAuthenticator::isConnected() const {
  return state_->connectionState.value() == ChatConnectionState::connected;
}

bool ClientChatAuthenticator::isAuthenticated() const { return client_.isAuthenticated(); }

Promise<> ClientChatAuthenticator::authenticateChat(bool forceRefresh) {
  return client_.authenticateChat(forceRefresh);
}

void ClientChatAuthenticator::refreshAuthToken() { client_.refreshAuthToken(); }

}  // namespace talvik
