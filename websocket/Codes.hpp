#pragma once

#include <cstdint>
#include <optional>

namespace websocket {

enum class CloseCode : std::uint16_t {
  normal = 1000,
  goingAway = 1001,
  protocolError = 1002,
  protocolUnhandledType = 1003,
  noStatusReceived = 1005,
  encoding = 1007,
  policyViolated = 1008,
  messageTooBig = 1009,
};

// Nothing for a raw value that is no CloseCode.
std::optional<CloseCode> closeCode(std::uint16_t raw);

enum class FrameOpCode : std::uint8_t {
  continueFrame = 0,
  textFrame = 1,
  binaryFrame = 2,
  connectionClose = 8,
  ping = 9,
  pong = 10,
  unknown = 100,
};

// Nothing for a raw value that is no FrameOpCode.
std::optional<FrameOpCode> frameOpCode(std::uint8_t raw);

constexpr std::uint16_t rawValue(CloseCode code) { return static_cast<std::uint16_t>(code); }
constexpr std::uint8_t rawValue(FrameOpCode code) { return static_cast<std::uint8_t>(code); }

}  // namespace websocket
