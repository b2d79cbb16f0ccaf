#include "Talvik/client/TalvikSDKConfig.hpp"

#include <mutex>

#include "Talvik/core/Resolver.hpp"
#include "platform/foundation/Immortal.hpp"

namespace talvik {
namespace {

// Set by the host's thread, read by the threads that need a token.
std::mutex callbackMutex;
platform::Immortal<AuthTokenCallback> callbackSlot;

}  // namespace

TalvikSDKConfig::TalvikSDKConfig() {
  Resolver::shared().register_(form);
  Resolver::shared().register_(*this);
}

AuthTokenCallback TalvikSDKConfig::getAuthToken() {
  std::lock_guard lock(callbackMutex);
  return *callbackSlot;
}

void TalvikSDKConfig::setGetAuthToken(AuthTokenCallback callback) {
  std::lock_guard lock(callbackMutex);
  *callbackSlot = std::move(callback);
}

}  // namespace talvik
