#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/SinkCapture.hpp"

namespace platform {

// The one console of the library: every plain console line goes through here,
// to standard error unless a host or a test installs another sink.
class Console {
public:
  // Receives one line without its line break.
  using Sink = std::function<void(std::string_view)>;

  // Writes the line and a line break as one unit: lines printed from several
  // threads never interleave. The sink runs under the console's lock, so it
  // must not call back into Console.
  static void print(std::string_view line);

  // Installs a sink (an empty one restores standard error) and returns the
  // one it replaces. Once this returns, the replaced sink is never called again.
  static Sink setSink(Sink sink);
  static void resetSink();
};

// Collects console lines for a test while it lives.
class ConsoleCapture : public SinkCapture<std::string, Console> {
public:
  std::vector<std::string> lines() const { return items(); }
  bool contains(std::string_view line) const;
};

}  // namespace platform
