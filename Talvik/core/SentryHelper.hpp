#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Talvik/core/Error.hpp"
#include "Talvik/core/LogMessage.hpp"

namespace talvik {

// Placeholders for the crash reporter's own types.
struct MockSentrySDK {};
struct MockSentryScope {
  std::map<std::string, nlohmann::json> data;
};
struct MockSentryUser {
  std::optional<std::string> userId;
  std::optional<std::string> username;
  std::optional<std::string> email;
  std::optional<std::map<std::string, nlohmann::json>> data;
};
struct MockSentrySpan {};

// Stands where the optional crash reporter would be called. The reporter is
// not part of the library, so every operation prints the line naming what it
// skipped and does nothing else.
class SentryHelper {
public:
  static bool isAvailable() { return false; }

  // The applied remote settings are passed by the settings service.
  template <class Settings>
  static void configureScope(const Settings&) {
    skip("configureScope");
  }
  static void updateScope(const std::string& environment);
  static void addScopeTags(const std::map<std::string, std::string>& tags);
  static void addBreadcrumb(const std::string& message, std::optional<LogType> level = std::nullopt,
                            const std::map<std::string, nlohmann::json>& data = {});
  static void reportError(const std::optional<Error>& error, const std::map<std::string, std::string>& tags = {},
                          const std::map<std::string, nlohmann::json>& extras = {});
  static void start(const std::string& dsn);
  static void stop();

private:
  static void skip(const char* operation);
};

}  // namespace talvik
