#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <zlib.h>

#include "websocket/Data.hpp"
#include "websocket/Error.hpp"

namespace websocket {

// A raw deflate stream (no zlib header, no checksum) that keeps its window
// across messages until reset.
class Compressor {
public:
  static constexpr std::size_t bufferSize = 0x2000;

  // Nothing when zlib refuses the window size.
  static std::unique_ptr<Compressor> make(int windowBits);
  ~Compressor();
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  int windowBits() const { return windowBits_; }
  std::optional<WSError> reset();
  // Deflates one whole message with a sync flush and leaves out the
  // 00 00 FF FF the flush ends with.
  std::optional<Data> compress(std::span<const std::uint8_t> data, WSError* error = nullptr);

private:
  explicit Compressor(int windowBits);
  bool startDeflate();

  z_stream strm_{};
  Data buffer_;
  bool deflateInitialized_ = false;
  const int windowBits_;
};

}  // namespace websocket
