#include "Talvik/client/TalvikSDKConfig.hpp"

#include "Talvik/client/TalvikRuntime.hpp"
#include "Talvik/core/Resolver.hpp"

namespace talvik {

TalvikSDKConfig::TalvikSDKConfig() {
  Resolver::shared().register_(form);
  Resolver::shared().register_(*this);
}

// Set by the host's thread, read by the threads that need a token.
AuthTokenCallback TalvikSDKConfig::getAuthToken() {
  return TalvikRuntime::current()->withClientState([](auto& state) { return state.authTokenCallback; });
}

void TalvikSDKConfig::setGetAuthToken(AuthTokenCallback callback) {
  TalvikRuntime::current()->withClientState([&](auto& state) { state.authTokenCallback = std::move(callback); });
}

}  // namespace talvik
