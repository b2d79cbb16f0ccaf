#include "websocket/Decompressor.hpp"

#include <limits>
#include <string>

#include "websocket/Codes.hpp"
#include "websocket/ZlibRun.hpp"

namespace websocket {

namespace {

constexpr std::uint8_t tail[] = {0x00, 0x00, 0xFF, 0xFF};

WSError decompressionError() { return WSError{ErrorType::compressionError, "Error on decompressing", 0}; }

WSError tooBigError(std::size_t maxMessageSize) {
  return WSError{ErrorType::compressionError,
                 "message is longer than the maximum of " + std::to_string(maxMessageSize) + " bytes",
                 rawValue(CloseCode::messageTooBig)};
}

}  // namespace

std::unique_ptr<Decompressor> Decompressor::make(int windowBits, std::size_t maxMessageSize) {
  std::unique_ptr<Decompressor> decompressor(new Decompressor(windowBits, maxMessageSize));
  if (!decompressor->startInflate()) return nullptr;
  return decompressor;
}

Decompressor::Decompressor(int windowBits, std::size_t maxMessageSize)
    : buffer_(bufferSize, 0), windowBits_(windowBits), maxMessageSize_(maxMessageSize) {}

Decompressor::~Decompressor() {
  if (inflateInitialized_) inflateEnd(&strm_);
}

bool Decompressor::startInflate() {
  // A value whose negation does not fit is one zlib would refuse anyway.
  if (windowBits_ <= std::numeric_limits<int>::min()) return false;
  strm_ = z_stream{};
  if (inflateInit2(&strm_, -windowBits_) != Z_OK) return false;
  inflateInitialized_ = true;
  return true;
}

std::optional<WSError> Decompressor::reset() {
  if (inflateInitialized_ && inflateEnd(&strm_) == Z_OK) inflateInitialized_ = false;
  messageSize_ = 0;
  messageHasInput_ = false;
  if (!startInflate()) return WSError{ErrorType::compressionError, "Error for decompressor on reset", 0};
  return std::nullopt;
}

std::optional<Data> Decompressor::decompress(std::span<const std::uint8_t> data, bool finish, WSError* error) {
  Data output;
  overCap_ = false;
  bool ok = data.empty() || inflateRun(data, output);
  if (!data.empty()) messageHasInput_ = true;
  // The tail completes the empty block the sender cut short, also when the
  // final fragment is empty. A message without any bytes, or one whose sender
  // left the block whole, already ends on a block boundary: the tail would
  // open a block that never ends.
  if (ok && finish && messageHasInput_ && !atBlockBoundary()) ok = inflateRun(tail, output);
  if (finish) {
    messageSize_ = 0;
    messageHasInput_ = false;
  }
  if (!ok) {
    if (error) *error = overCap_ ? tooBigError(maxMessageSize_) : decompressionError();
    return std::nullopt;
  }
  return output;
}

// zlib marks the wait for the next block header in data_type.
bool Decompressor::atBlockBoundary() const { return (strm_.data_type & 128) != 0; }

bool Decompressor::inflateRun(std::span<const std::uint8_t> input, Data& output) {
  if (!inflateInitialized_) return false;
  return runZlib(
      strm_, input, buffer_, [](z_stream* strm) { return inflate(strm, Z_NO_FLUSH); },
      [this, &output](std::span<const std::uint8_t> produced) {
        messageSize_ += produced.size();
        overCap_ = messageSize_ > maxMessageSize_;
        if (overCap_) return false;
        output.insert(output.end(), produced.begin(), produced.end());
        return true;
      });
}

}  // namespace websocket
