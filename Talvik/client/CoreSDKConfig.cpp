#include "Talvik/client/CoreSDKConfig.hpp"

#include "Talvik/core/Config.hpp"
#include "Talvik/core/LogConstants.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/LogUtils.hpp"
#include "Talvik/core/Resolver.hpp"
#include "Talvik/core/ResourceBundle.hpp"
#include "Talvik/core/SentryHelper.hpp"
#include "platform/foundation/Immortal.hpp"

namespace talvik {

const platform::log::Logger& CoreSDKConfig::logger() {
  static const platform::Immortal<platform::log::Logger> logger(std::string(LogConstants::subsystem), "CoreSDKConfig");
  return *logger;
}

namespace {

// What keeps the "Config" list from being read, in words a host's developer
// can act on: the usual cause is an installed tree moved after installing,
// which still looks where it was installed.
std::optional<std::string> unreadableConfigList() {
  const auto file = (ResourceBundle::directory() / "Config.plist").string();
  const auto list = ResourceBundle::propertyList("Config");
  std::string problem;
  if (!list.exists) {
    problem = "does not exist";
  } else if (!list.value || !list.value->dictionary()) {
    problem = "is not a property list";
  } else {
    return std::nullopt;
  }
  return "Config: " + file + " " + problem + "; the library cannot start without it. Set " +
         std::string(ResourceBundle::environmentVariable) +
         "=<prefix>/share/talvik (where the library is installed now) or call talvik::ResourceBundle::setDirectory.";
}

}  // namespace

std::optional<CoreSDKConfig> CoreSDKConfig::setup(const std::string& botKey, AuthTokenCallback authTokenCallback) {
  LogUtils::setLogPrefix("🟢 TalvikSDK - ");
  if (auto problem = unreadableConfigList()) {
    LogHelper::log<CoreSDKConfig>({*problem}, LogType::error);
    return std::nullopt;
  }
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
