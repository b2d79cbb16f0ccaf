#pragma once

#include <memory>
#include <optional>
#include <string>

#include "websocket/CompressionHandler.hpp"
#include "websocket/Compressor.hpp"
#include "websocket/Decompressor.hpp"

namespace websocket {

// permessage-deflate: raw DEFLATE per message with the window sizes and
// context rules the server's upgrade response announced. One connection's
// engine calls it from one thread at a time.
class WSCompression : public CompressionHandler {
public:
  static constexpr const char* headerWSExtensionName = "Sec-WebSocket-Extensions";
  static constexpr int defaultWindowBits = 15;

  WSCompression() = default;

  void load(const Headers& headers) override;
  std::optional<Data> decompress(const Data& data, bool isFinal, WSError* error = nullptr) override;
  std::optional<Data> compress(std::span<const std::uint8_t> data) override;

  // What the last load() negotiated; nothing while a direction has no stream.
  std::optional<int> decompressorWindowBits() const;
  std::optional<int> compressorWindowBits() const;
  bool decompressorTakeOver() const { return decompressorTakeOver_; }
  bool compressorTakeOver() const { return compressorTakeOver_; }

private:
  std::unique_ptr<Decompressor> decompressor_;
  std::unique_ptr<Compressor> compressor_;
  bool decompressorTakeOver_ = false;  // the server announced server_no_context_takeover
  bool compressorTakeOver_ = false;    // the server announced client_no_context_takeover
};

}  // namespace websocket
