/*
 * Joins items into one message, hands it to a system logger if its level passes the filter, then
 * publishes it on the log stream either way. The filter depends on where the process runs and on
 * the verbose switch, both read afresh for each entry.
 */
#include "Talvik/core/LogHelper.hpp"

#include "Talvik/core/Config.hpp"
#include "Talvik/core/LogUtils.hpp"

namespace talvik {

void LogHelper::log(const Items& items, const platform::log::Logger* logger, std::optional<LogType> level,
                    std::string_view separator) {
  auto type = level.value_or(LogType::default_);
  auto lead = emojiPrefix(type) + LogUtils::logPrefix();
  std::string message;
  // The lead is repeated for each item: at info level, with prefix "P " and separator " ", the
  // items a and b give "ℹ️ P a ℹ️ P b".
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) message += separator;
    message += lead + items[i];
  }
  // The lead always holds a marker, so the message is empty only when there are no items.
  if (message.empty()) return;

  if (shouldLog(type)) {
    const auto& target = logger ? *logger : LogConstants::miscLogger();
    if (target.isEnabled(type)) target.log(type, message);
  }
  LogUtils::logStream().send(LogMessage{message, type, "", "", 0});
}

bool LogHelper::shouldLog(std::optional<LogType> level) {
  auto type = level.value_or(LogType::default_);
  if (Config::whereami() == "local") return true;
  switch (type) {
    case LogType::info:
    case LogType::error:
    case LogType::fault: return true;
    case LogType::debug: return LogUtils::verboseLogging();
    // Outside "local", default-level entries stay out of the system log even with verbose logging
    // on.
    case LogType::default_: return false;
  }
  return false;
}

std::string LogHelper::emojiPrefix(std::optional<LogType> level) {
  switch (level.value_or(LogType::default_)) {
    case LogType::error: return "❌ ";
    case LogType::fault: return "⚠️ ";
    case LogType::info: return "ℹ️ ";
    case LogType::debug: return "🐞 ";
    case LogType::default_: return "🔍 ";
  }
  return "🔍 ";
}

std::string LogHelper::levelName(std::optional<LogType> level) {
  if (!level) return "";
  return std::string(platform::log::name(*level));
}

std::string LogHelper::levelNameInUse() {
  if (Config::whereami() == "local") return levelName(LogType::default_);
  return levelName(LogUtils::verboseLogging() ? LogType::debug : LogType::info);
}

}  // namespace talvik
