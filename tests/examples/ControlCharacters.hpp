#pragma once

#include <cstddef>
#include <string>

#include "platform/foundation/Utf8.hpp"

namespace talvik::test {

// True when a printed line holds a control character (C0 but tab, DEL, C1)
// or a byte that is not part of UTF-8: none of these may reach a terminal.
inline bool holdsControls(const std::string& line) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  for (std::size_t at = 0; at < line.size(); ++at) {
    const auto byte = bytes[at];
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F || (byte == 0xC2 && at + 1 < line.size() && bytes[at + 1] < 0xA0))
      return true;
  }
  return !platform::isValidUtf8(line);
}

}  // namespace talvik::test
