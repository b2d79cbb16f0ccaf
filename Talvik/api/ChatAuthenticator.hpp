#pragma once

#include "Talvik/core/Promise.hpp"

namespace talvik {

// The host-token authentication of the chat client, as the request path uses
// it. The chat client implements it and installs it with
// HTTPClient::setAuthenticator.
class ChatAuthenticator {
public:
  virtual ~ChatAuthenticator() = default;

  // The client's connection state is connected.
  virtual bool isConnected() const = 0;
  // A host token has been accepted by "auth/chat".
  virtual bool isAuthenticated() const = 0;
  // Asks the host for a token and authenticates with it.
  virtual Promise<> authenticateChat(bool forceRefresh) = 0;
  // After a 401: asks the host for a new token and stores it.
  virtual void refreshAuthToken() = 0;
};

}  // namespace talvik
