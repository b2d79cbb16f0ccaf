#pragma once

#include <optional>
#include <string>

namespace talvik {

// The values of the "Config" property list among the library's resources.
// The list is read once and kept until the resources directory is set again
// (see ResourceBundle::propertyList); the environment name and "whereami"
// (read for every log entry) are kept as values besides.
class Config {
public:
  static bool isDevelopment();
  static bool isProduction();
  static std::string environmentDisplayName();
  static std::string environmentConfigKeyName();
  static std::string API_BASE_URL();
  static std::string API_ENDPOINT();
  static std::string API_PATH();
  static std::string SETTINGS_BASE_URL();
  // Scheme, host and port of the realtime service for the current environment
  // (entry "REALTIME_BASE_URL", read like the other base URLs). Optional: without
  // it the realtime channel uses the hosted service of its cluster.
  static std::optional<std::string> REALTIME_BASE_URL();
  // Scheme, host and port of the page that hosts the web chat (entry
  // "WEB_CHAT_BASE_URL", read like the other base URLs). Optional.
  static std::optional<std::string> WEB_CHAT_BASE_URL();
  static bool LOG_PRINTS();
  static std::string VERSION();
  static std::string BUILD();
  static std::string PUSHER_KEY();
  static std::string SENTRY_DSN();
  static std::string whereami();
};

}  // namespace talvik
