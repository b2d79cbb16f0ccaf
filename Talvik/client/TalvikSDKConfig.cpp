#include "Talvik/client/TalvikSDKConfig.hpp"

#include "Talvik/client/CurrentRun.hpp"
#include "Talvik/core/Resolver.hpp"

namespace talvik {

TalvikSDKConfig::TalvikSDKConfig() {
  Resolver::shared().register_(form);
  Resolver::shared().register_(*this);
}

// Set by the host's thread, read by the threads that need a token.
AuthTokenCallback TalvikSDKConfig::getAuthToken() { return currentRun::authTokenCallback(); }

void TalvikSDKConfig::setGetAuthToken(AuthTokenCallback callback) {
  currentRun::setAuthTokenCallback(std::move(callback));
}

}  // namespace talvik
