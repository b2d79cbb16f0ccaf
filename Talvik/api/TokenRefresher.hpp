#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Talvik/api/ChatAuthenticator.hpp"
#include "Talvik/core/Promise.hpp"

namespace talvik {

// Renews the stored host token before a request goes out when it counts as
// expired. One renewal at a time: a request that finds one in progress waits
// for it instead of starting its own, and the renewal's own "auth/chat"
// request, or any request made while starting it, is never held back, so a
// token that keeps counting as expired cannot recurse.
class TokenRefresher {
public:
  using AuthenticatorSource = std::function<std::shared_ptr<ChatAuthenticator>()>;

  explicit TokenRefresher(AuthenticatorSource source) : source_(std::move(source)) {}

  // Blocks the calling thread while a renewal runs; its outcome is dropped.
  void refreshIfExpired(bool isAuthenticationRequest);

private:
  bool needsRefresh(const ChatAuthenticator& authenticator) const;
  Promise<> joinOrStart(ChatAuthenticator& authenticator, bool& started);

  AuthenticatorSource source_;
  std::mutex mutex_;
  std::optional<Promise<>> inFlight_;
};

}  // namespace talvik
