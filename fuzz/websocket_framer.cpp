// Feeds arbitrary bytes to the frame reader in both roles, in one piece and
// cut at a position taken from the input, the way reads split a stream.
#include <cstddef>
#include <cstdint>
#include <span>

#include "websocket/WSFramer.hpp"

namespace {

void drain(std::span<const std::uint8_t> bytes, bool isServer, bool compression) {
  while (!bytes.empty()) {
    auto result = websocket::WSFramer::parseFrame(bytes, isServer, compression, 1 << 20);
    if (result.kind != websocket::WSFramer::ParseResult::Kind::frame) return;
    if (result.consumed == 0 || result.consumed > bytes.size()) __builtin_trap();
    if (result.frame.payload.size() > result.frame.payloadLength) __builtin_trap();
    bytes = bytes.subspan(result.consumed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::span<const std::uint8_t> bytes(data + 1, size - 1);
  drain(bytes, flags & 1, flags & 2);
  // A prefix must never produce a frame that the whole input does not start with.
  const std::size_t cut = bytes.empty() ? 0 : flags % (bytes.size() + 1);
  auto prefix = websocket::WSFramer::parseFrame(bytes.first(cut), flags & 1, flags & 2, 1 << 20);
  if (prefix.kind == websocket::WSFramer::ParseResult::Kind::frame) {
    auto whole = websocket::WSFramer::parseFrame(bytes, flags & 1, flags & 2, 1 << 20);
    if (whole.kind != prefix.kind || whole.consumed != prefix.consumed || !(whole.frame == prefix.frame)) {
      __builtin_trap();
    }
  }
  return 0;
}
