#pragma once

#include <string>

#include "Talvik/core/LogMessage.hpp"
#include "platform/reactive/Subject.hpp"

namespace talvik {

// The facade's process-wide state.
class LogUtils {
public:
  // Stands between the level marker and every item; set once at start-up.
  static std::string logPrefix();
  static void setLogPrefix(std::string prefix);

  // Every entry, unfiltered, delivered on the thread that made it.
  static platform::reactive::PassthroughSubject<LogMessage>& logStream();

  // The host's verbose switch; the level filter reads it at every entry.
  static bool verboseLogging();
  static void setVerboseLogging(bool on);
};

}  // namespace talvik
