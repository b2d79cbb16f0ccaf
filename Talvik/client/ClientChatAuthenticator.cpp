#include "Talvik/client/ClientChatAuthenticator.hpp"

#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/core/TalvikSDKError.hpp"

namespace talvik {

bool ClientChatAuthenticator::isConnected() const {
  return Session::connectionState().value() == ChatConnectionState::connected;
}

bool ClientChatAuthenticator::isAuthenticated() const {
  return TalvikChatClient::authState() == TalvikChatClient::AuthState::authenticated;
}

Promise<> ClientChatAuthenticator::authenticateChat(bool forceRefresh) {
  auto client = TalvikChatClient::shared();
  if (!client) return Promise<>::rejected(TalvikSDKError::generic("self not available"));
  return client->authenticateChat(forceRefresh);
}

void ClientChatAuthenticator::refreshAuthToken() {
  if (auto client = TalvikChatClient::shared()) client->refreshAuthToken();
}

}  // namespace talvik
