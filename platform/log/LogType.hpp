#pragma once

#include <string_view>

namespace platform::log {

// The system log's types. `default_` carries a trailing underscore because
// `default` is a keyword.
enum class LogType { default_, info, debug, error, fault };

constexpr std::string_view name(LogType type) {
  switch (type) {
    case LogType::default_: return "default";
    case LogType::info: return "info";
    case LogType::debug: return "debug";
    case LogType::error: return "error";
    case LogType::fault: return "fault";
  }
  return "default";
}

}  // namespace platform::log
