/*
 * Joins the logger's subsystem and category to a message and passes the entry to LogSink.
 */
#include "platform/log/Logger.hpp"

#include "platform/log/LogSink.hpp"

namespace platform::log {

void Logger::log(LogType type, std::string_view message) const {
  LogSink::write(LogEntry{subsystem_, category_, type, std::string(message)});
}

}  // namespace platform::log
