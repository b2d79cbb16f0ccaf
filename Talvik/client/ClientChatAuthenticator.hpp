#pragma once

#include <functional>

#include "Talvik/api/ChatAuthenticator.hpp"

namespace talvik {

// The REST layer's view of the started client's user authentication.
class ClientChatAuthenticator : public ChatAuthenticator {
public:
  // What it asks of the chat client, which hands it over when the host starts it.
  struct Client {
    std::function<bool()> isAuthenticated;
    std::function<Promise<>(bool forceRefresh)> authenticateChat;
    std::function<void()> refreshAuthToken;
  };

  explicit ClientChatAuthenticator(Client client) : client_(std::move(client)) {}

  bool isConnected() const override;
  bool isAuthenticated() const override;
  Promise<> authenticateChat(bool forceRefresh) override;
  void refreshAuthToken() override;

private:
  Client client_;
};

}  // namespace talvik
