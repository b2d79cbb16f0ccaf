/*
 * Checks raw close codes and opcodes against the listed values before casting, so that no unnamed
 * enum value gets through: 1005 converts, while 1006 gives nothing.
 */
#include "websocket/Codes.hpp"

namespace websocket {

std::optional<CloseCode> closeCode(std::uint16_t raw) {
  switch (raw) {
    case 1000:
    case 1001:
    case 1002:
    case 1003:
    case 1005:
    case 1007:
    case 1008:
    case 1009: return static_cast<CloseCode>(raw);
    default: return std::nullopt;
  }
}

std::optional<FrameOpCode> frameOpCode(std::uint8_t raw) {
  switch (raw) {
    case 0:
    case 1:
    case 2:
    case 8:
    case 9:
    case 10:
    case 100: return static_cast<FrameOpCode>(raw);
    default: return std::nullopt;
  }
}

}  // namespace websocket
