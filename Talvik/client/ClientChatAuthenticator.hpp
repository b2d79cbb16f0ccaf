#pragma once

#include <functional>
#include <memory>

#include "Talvik/api/ChatAuthenticator.hpp"

namespace talvik {

class SessionState;

// The REST layer's view of the started client's user authentication.
class ClientChatAuthenticator : public ChatAuthenticator {
public:
  // What it asks of the chat client, which hands it over when the host starts it.
  struct Client {
    std::function<bool()> isAuthenticated;
    std::function<Promise<>(bool forceRefresh)> authenticateChat;
    std::function<void()> refreshAuthToken;
  };

  // Whether the chat is connected is read from `state`.
  ClientChatAuthenticator(Client client, std::shared_ptr<const SessionState> state)
      : client_(std::move(client)), state_(std::move(state)) {}

  bool isConnected() const override;
  bool isAuthenticated() const override;
  Promise<> authenticateChat(bool forceRefresh) override;
  void refreshAuthToken() override;

private:
  Client client_;
  std::shared_ptr<const SessionState> state_;
};

}  // namespace talvik
