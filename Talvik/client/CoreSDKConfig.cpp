#include "Talvik/client/CoreSDKConfig.hpp"

#include "Talvik/core/Config.hpp"
#include "Talvik/core/LogConstants.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/LogUtils.hpp"
#include "Talvik/core/Resolver.hpp"
#include "Talvik/core/SentryHelper.hpp"
#include "platform/foundation/Immortal.hpp"

namespace talvik {

const platform::log::Logger& CoreSDKConfig::logger() {
  static const platform::Immortal<platform::log::Logger> logger(std::string(LogConstants::subsystem), "CoreSDKConfig");
  return *logger;
}

std::optional<CoreSDKConfig> CoreSDKConfig::setup(const std::string& botKey, AuthTokenCallback authTokenCallback) {
  LogUtils::setLogPrefix("🟢 TalvikSDK - ");
  auto environment = Config::environmentDisplayName();
  SentryHelper::updateScope(environment);
  LogHelper::log<CoreSDKConfig>({"Environment: " + environment});
  // Looked up under the raw environment value, not the display name.
  auto pusherKey = Config::PUSHER_KEY();
  LogHelper::log<CoreSDKConfig>({"Pusher key: " + pusherKey});
  TalvikSDKConfig::setGetAuthToken(std::move(authTokenCallback));
  if (pusherKey.empty()) {
    LogHelper::log<CoreSDKConfig>({"No realtime key configured for the environment; the client cannot start"},
                                  LogType::error);
    return std::nullopt;
  }
  CoreSDKConfig config{botKey, pusherKey, "eu"};
  Resolver::shared().register_(config);
  return config;
}

}  // namespace talvik
