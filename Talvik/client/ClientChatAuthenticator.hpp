#pragma once

#include "Talvik/api/ChatAuthenticator.hpp"

namespace talvik {

// The REST layer's view of the started client's user authentication.
class ClientChatAuthenticator : public ChatAuthenticator {
public:
  bool isConnected() const override;
  bool isAuthenticated() const override;
  Promise<> authenticateChat(bool forceRefresh) override;
  void refreshAuthToken() override;
};

}  // namespace talvik
