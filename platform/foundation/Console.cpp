#include "platform/foundation/Console.hpp"
#include "platform/foundation/Slot.hpp"
#include "platform/foundation/VisibleText.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// The host's standard output is its own (a pipe, a protocol): the library's
// lines go to standard error unless a sink is installed. A line can carry a
// peer's text, which must not act on the terminal there.
void writeToStandardError(std::string_view line) {
  std::string text = visibleText(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
}

Slot<Console::Sink>& installedSink() {
  static Slot<Console::Sink> sink(writeToStandardError);
  return sink;
}

}  // namespace

void Console::print(std::string_view line) {
  // Lines are written one at a time, whichever sink takes them.
  installedSink().with([line](const Console::Sink& sink) { sink(line); });
}

Console::Sink Console::setSink(Sink sink) {
  if (!sink) {
    sink = writeToStandardError;
  }
  return installedSink().exchange(std::move(sink));
}

void Console::resetSink() { setSink(nullptr); }

bool ConsoleCapture::contains(std::string_view line) const {
  const auto captured = lines();
  return std::find(captured.begin(), captured.end(), line) != captured.end();
}

}  // namespace platform
