#include "Talvik/api/TokenRefresher.hpp"

#include "Talvik/core/DecodedJWT.hpp"
#include "Talvik/core/KeychainService.hpp"
#include "Talvik/core/LogHelper.hpp"

namespace talvik {

namespace {

// Set while this thread asks the client for a renewal.
thread_local bool startingRefresh = false;

}  // namespace

void TokenRefresher::whenFresh(bool isAuthenticationRequest, Proceed proceed) {
  if (isAuthenticationRequest || startingRefresh) return proceed();
  auto authenticator = source_ ? source_() : nullptr;
  if (!authenticator || !needsRefresh(*authenticator)) return proceed();
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(proceed));
    start = !std::exchange(renewing_, true);
  }
  if (start) startRenewal(*authenticator);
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
  return KeychainService::isTokenExpired(*stored).value_or(false);
}

// The renewal starts outside the lock: the client may make requests of its own
// while it starts it, and those must not wait for this one.
void TokenRefresher::startRenewal(ChatAuthenticator& authenticator) {
  std::optional<Promise<>> renewal;
  startingRefresh = true;
  try {
    renewal = authenticator.authenticateChat(true);
  } catch (...) {
    // The waiting requests still go out as built, as after a refused renewal.
    LogHelper::log({"Token renewal failed: " + Error::current().description()}, &LogConstants::networkingLogger(),
                   LogType::error);
  }
  startingRefresh = false;
  if (!renewal) return renewalSettled();
  renewal->whenFulfilled(promisesQueue(), [this](const Void&) { renewalSettled(); });
  renewal->whenRejected(promisesQueue(), [this](const Error&) { renewalSettled(); });
}

void TokenRefresher::renewalSettled() {
  std::vector<Proceed> ready;
  {
    std::lock_guard lock(mutex_);
    ready.swap(waiting_);
    renewing_ = false;
  }
  for (auto& proceed : ready) proceed();
}

}  // namespace talvik
