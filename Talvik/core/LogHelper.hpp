#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Talvik/core/Loggable.hpp"
#include "Talvik/core/LogMessage.hpp"

namespace talvik {

// The one logging facade: entries go to the system log when the level filter
// lets them pass, and always to the log stream.
class LogHelper {
public:
  using Items = std::vector<std::string>;

  // The call every component makes, with its own logger and default level.
  template <Loggable Conformer>
  static void log(const Items& items, std::optional<LogType> level = std::nullopt, std::string_view separator = " ",
                  std::string_view terminator = "\n") {
    (void)terminator;  // the system log ends every entry itself
    log(items, &Conformer::logger(), level.value_or(Conformer::defaultLogLevel()), separator);
  }

  // The central routine; without a logger the misc logger is used.
  static void log(const Items& items, const platform::log::Logger* logger, std::optional<LogType> level,
                  std::string_view separator = " ");

  static bool shouldLog(std::optional<LogType> level);
  static std::string emojiPrefix(std::optional<LogType> level);
  static std::string levelName(std::optional<LogType> level);
  // The lowest level the filter lets through now, by name.
  static std::string levelNameInUse();
};

}  // namespace talvik
