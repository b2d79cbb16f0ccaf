#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Talvik/api/ChatAuthenticator.hpp"

namespace talvik {

// Renews the stored host token before a request goes out when it counts as
// expired, without holding any thread. One renewal at a time: a request that
// finds one in progress waits for it instead of starting its own, and the
// renewal's own "auth/chat" request, or any request made while starting it,
// is never held back, so a token that keeps counting as expired cannot recurse.
class TokenRefresher {
public:
  using AuthenticatorSource = std::function<std::shared_ptr<ChatAuthenticator>()>;
  using Proceed = std::function<void()>;

  explicit TokenRefresher(AuthenticatorSource source) : source_(std::move(source)) {}

  // Runs `proceed` once the request may go out: at once on this thread when
  // no renewal is due, else on the "promises" queue when the renewal has
  // settled. A failed renewal is ignored: the request goes out as built.
  void whenFresh(bool isAuthenticationRequest, Proceed proceed);

private:
  bool needsRefresh(const ChatAuthenticator& authenticator) const;
  void startRenewal(ChatAuthenticator& authenticator);
  void renewalSettled();

  AuthenticatorSource source_;
  std::mutex mutex_;
  bool renewing_ = false;
  std::vector<Proceed> waiting_;
};

}  // namespace talvik
