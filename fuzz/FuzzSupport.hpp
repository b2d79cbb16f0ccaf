#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/foundation/Console.hpp"
#include "platform/log/LogSink.hpp"

namespace fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Log and console lines of the code under test would drown libFuzzer's own output.
inline void silenceOutput() {
  platform::log::LogSink::setSink([](const platform::log::LogEntry&) {});
  platform::Console::setSink([](std::string_view) {});
}

}  // namespace fuzz
