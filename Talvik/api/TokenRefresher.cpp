#include "Talvik/api/TokenRefresher.hpp"

#include "Talvik/core/DecodedJWT.hpp"
#include "Talvik/core/KeychainService.hpp"

namespace talvik {

namespace {

// Set while this thread asks the client for a renewal.
thread_local bool startingRefresh = false;

}  // namespace

void TokenRefresher::refreshIfExpired(bool isAuthenticationRequest) {
  if (isAuthenticationRequest || startingRefresh) return;
  auto authenticator = source_ ? source_() : nullptr;
  if (!authenticator || !needsRefresh(*authenticator)) return;

  bool started = false;
  auto flight = joinOrStart(*authenticator, started);
  try {
    flight.await();
  } catch (...) {
    // A failed renewal is ignored: the request goes out as built.
  }
  if (started) {
    std::lock_guard lock(mutex_);
    if (inFlight_ && *inFlight_ == flight) inFlight_.reset();
  }
}

// The cheap client checks come first, so the keychain is read only while a
// host token is in use.
bool TokenRefresher::needsRefresh(const ChatAuthenticator& authenticator) const {
  if (!authenticator.isConnected() || !authenticator.isAuthenticated()) return false;
  auto stored = KeychainService(std::string(KeychainService::authTokenKey)).read();
  if (!stored) return false;
  try {
    if (DecodedJWT(*stored).token.empty()) return false;
  } catch (...) {
    return false;
  }
  return KeychainService::isAuthTokenExpired().value_or(false);
}

// The renewal starts outside the lock: the client may make requests of its own
// while it starts it, and those must not wait for this one.
Promise<> TokenRefresher::joinOrStart(ChatAuthenticator& authenticator, bool& started) {
  Promise<> flight;
  {
    std::lock_guard lock(mutex_);
    if (inFlight_) return *inFlight_;
    inFlight_ = flight;
  }
  started = true;
  startingRefresh = true;
  try {
    authenticator.authenticateChat(true).pipe(flight);
  } catch (...) {
    flight.reject(Error::current());
  }
  startingRefresh = false;
  return flight;
}

}  // namespace talvik
