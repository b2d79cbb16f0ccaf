// Feeds arbitrary frames to the permessage-deflate reader: the first byte
// picks the negotiated parameters, the rest is cut into fragment payloads
// whose lengths and FIN bits come from the input too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "websocket/WSCompression.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  std::string extensions = "permessage-deflate; server_max_window_bits=" + std::to_string(8 + flags % 8);
  if (flags & 0x08) extensions += "; server_no_context_takeover";
  websocket::WSCompression compression;
  compression.load(websocket::Headers{{"Sec-WebSocket-Extensions", extensions}});

  std::size_t offset = 1;
  while (offset < size) {
    // One control byte per fragment: bit 7 is FIN, the rest its length.
    const std::uint8_t control = data[offset++];
    const std::size_t length = std::min<std::size_t>(control & 0x7F, size - offset);
    const websocket::Data payload(data + offset, data + offset + length);
    offset += length;
    auto inflated = compression.decompress(payload, (control & 0x80) != 0);
    if (inflated && inflated->size() > websocket::Decompressor::defaultMaxMessageSize) __builtin_trap();
  }
  // The input itself, compressed by us, comes back unchanged.
  websocket::WSCompression sender;
  sender.load(websocket::Headers{{"Sec-WebSocket-Extensions", "permessage-deflate; client_no_context_takeover"}});
  const websocket::Data message(data, data + size);
  auto deflated = sender.compress(message);
  if (!deflated) __builtin_trap();
  websocket::WSCompression receiver;
  receiver.load(websocket::Headers{{"Sec-WebSocket-Extensions", "permessage-deflate"}});
  if (receiver.decompress(*deflated, true) != message) __builtin_trap();
  return 0;
}
