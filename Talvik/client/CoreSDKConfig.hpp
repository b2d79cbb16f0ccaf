#pragma once

#include <optional>
#include <string>

#include "Talvik/client/TalvikSDKConfig.hpp"
#include "Talvik/core/Loggable.hpp"

namespace talvik {

// The identity the client starts with: the host's bot key and the realtime
// service's key and cluster.
struct CoreSDKConfig {
  std::string botKey;
  std::string pusherKey;
  std::string cluster = "eu";

  static const platform::log::Logger& logger();
  static LogType defaultLogLevel() { return LogType::default_; }

  // The start-up identity step: sets the log prefix, logs the environment and
  // the realtime key, keeps the token callback and registers the identity in
  // the locator. Nothing when the "Config" list cannot be read or holds no
  // realtime key for the environment: the client cannot start without them.
  static std::optional<CoreSDKConfig> setup(const std::string& botKey, AuthTokenCallback authTokenCallback);

  friend bool operator==(const CoreSDKConfig&, const CoreSDKConfig&) = default;
};

}  // namespace talvik
