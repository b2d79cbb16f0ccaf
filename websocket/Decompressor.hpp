#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include <zlib.h>

#include "websocket/Data.hpp"
#include "websocket/Error.hpp"

namespace websocket {

// A raw inflate stream (no zlib header, no checksum) that keeps its window
// across messages until reset.
class Decompressor {
public:
  static constexpr std::size_t bufferSize = 0x2000;
  // A message that inflates beyond this is refused rather than exhausting memory.
  static constexpr std::size_t defaultMaxMessageSize = 16 * 1024 * 1024;

  // Nothing when zlib refuses the window size.
  static std::unique_ptr<Decompressor> make(int windowBits, std::size_t maxMessageSize = defaultMaxMessageSize);
  ~Decompressor();
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  int windowBits() const { return windowBits_; }
  // Ends and restarts the stream; the error when zlib refuses to start again.
  std::optional<WSError> reset();
  // Inflates one fragment; with `finish` also the 00 00 FF FF tail that the
  // sender removed from the end of the message. A failed stream stays as
  // zlib left it until reset. A message past the cap fails with code 1009.
  std::optional<Data> decompress(std::span<const std::uint8_t> data, bool finish, WSError* error = nullptr);

private:
  Decompressor(int windowBits, std::size_t maxMessageSize);
  bool startInflate();
  bool inflateRun(std::span<const std::uint8_t> input, Data& output);
  bool atBlockBoundary() const;

  z_stream strm_{};
  Data buffer_;
  bool inflateInitialized_ = false;
  const int windowBits_;
  const std::size_t maxMessageSize_;
  std::size_t messageSize_ = 0;  // inflated so far in the current message
  bool messageHasInput_ = false;
  bool overCap_ = false;  // the last failure was the message's size
};

}  // namespace websocket
