/*
 * Compresses whole messages through one zlib stream that make starts and the destructor ends.
 * Since the window carries over from message to message, the receiver has to inflate them in the
 * same order, until reset starts a fresh stream.
 */
#include "websocket/Compressor.hpp"

#include <limits>

#include "websocket/ZlibRun.hpp"

namespace websocket {

namespace {

constexpr int memoryLevel = 8;
constexpr std::size_t tailSize = 4;

}  // namespace

std::unique_ptr<Compressor> Compressor::make(int windowBits) {
  std::unique_ptr<Compressor> compressor(new Compressor(windowBits));
  if (!compressor->startDeflate()) return nullptr;
  return compressor;
}

Compressor::Compressor(int windowBits) : buffer_(bufferSize, 0), windowBits_(windowBits) {}

Compressor::~Compressor() {
  if (deflateInitialized_) deflateEnd(&strm_);
}

bool Compressor::startDeflate() {
  // Negating the smallest int would overflow, so it is refused before the call below.
  if (windowBits_ <= std::numeric_limits<int>::min()) return false;
  strm_ = z_stream{};
  // Negative window bits ask zlib for raw deflate: 15 is passed as -15.
  if (deflateInit2(&strm_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -windowBits_, memoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  deflateInitialized_ = true;
  return true;
}

std::optional<WSError> Compressor::reset() {
  if (deflateInitialized_ && deflateEnd(&strm_) == Z_OK) deflateInitialized_ = false;
  if (!startDeflate()) return WSError{ErrorType::compressionError, "Error for compressor on reset", 0};
  return std::nullopt;
}

std::optional<Data> Compressor::compress(std::span<const std::uint8_t> data, WSError* error) {
  // An empty message leaves the stream untouched and yields no bytes.
  if (data.empty()) return Data{};
  const auto fail = [error]() -> std::optional<Data> {
    if (error) *error = WSError{ErrorType::compressionError, "Error on compressing", 0};
    return std::nullopt;
  };
  if (!deflateInitialized_) return fail();
  Data output;
  const bool ok = runZlib(
      strm_, data, buffer_, [](z_stream* strm) { return deflate(strm, Z_SYNC_FLUSH); },
      [&output](std::span<const std::uint8_t> produced) {
        output.insert(output.end(), produced.begin(), produced.end());
        return true;
      });
  // A completed sync flush ends with four marker bytes, so shorter output cannot be whole. With 10
  // bytes produced, 6 are returned.
  if (!ok || output.size() < tailSize) return fail();
  output.resize(output.size() - tailSize);
  return output;
}

}  // namespace websocket
