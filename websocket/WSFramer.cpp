#include "websocket/WSFramer.hpp"

#include <array>
#include <cstring>

#include "platform/crypto/Random.hpp"

namespace websocket {

namespace {

// Mask keys from a batch of system randomness: one draw per 256 frames.
std::uint32_t nextMaskKey() {
  constexpr std::size_t batchSize = 256;
  thread_local std::array<std::uint32_t, batchSize> batch;
  thread_local std::size_t next = batchSize;
  if (next == batchSize) {
    platform::crypto::randomBytes(std::span(reinterpret_cast<std::uint8_t*>(batch.data()), sizeof batch));
    next = 0;
  }
  return batch[next++];
}

constexpr std::uint8_t finMask = 0x80;
constexpr std::uint8_t rsvMask = 0x70;
constexpr std::uint8_t rsv1Mask = 0x40;
constexpr std::uint8_t opCodeMask = 0x0F;
constexpr std::uint8_t maskBit = 0x80;
constexpr std::uint8_t payloadLengthMask = 0x7F;

bool isControl(FrameOpCode opcode) {
  return opcode == FrameOpCode::connectionClose || opcode == FrameOpCode::ping || opcode == FrameOpCode::pong;
}

bool isKnownFrameOpCode(FrameOpCode opcode) {
  return opcode == FrameOpCode::continueFrame || opcode == FrameOpCode::textFrame ||
         opcode == FrameOpCode::binaryFrame || isControl(opcode);
}

WSFramer::ParseResult failure(std::string message, std::uint16_t code = rawValue(CloseCode::protocolError)) {
  WSFramer::ParseResult result;
  result.kind = WSFramer::ParseResult::Kind::error;
  result.error = WSError{ErrorType::protocolError, std::move(message), code};
  return result;
}

bool isRefusedCloseCode(std::uint16_t code) {
  return code < 1000 || (code >= 1004 && code <= 1006) || (code >= 1014 && code <= 2999);
}

}  // namespace

void writeUint16(std::uint8_t* buffer, std::size_t offset, std::uint16_t value) {
  buffer[offset] = static_cast<std::uint8_t>(value >> 8);
  buffer[offset + 1] = static_cast<std::uint8_t>(value);
}

void writeUint32(std::uint8_t* buffer, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) buffer[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

void writeUint64(std::uint8_t* buffer, std::size_t offset, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) buffer[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
}

std::uint16_t readUint16(const std::uint8_t* buffer, std::size_t offset) {
  return static_cast<std::uint16_t>((buffer[offset] << 8) | buffer[offset + 1]);
}

std::uint64_t readUint64(const std::uint8_t* buffer, std::size_t offset) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value = (value << 8) | buffer[offset + i];
  return value;
}

void applyMask(std::uint8_t* out, const std::uint8_t* in, std::size_t length, const std::uint8_t key[4]) {
  std::uint8_t wide[8];
  for (int i = 0; i < 8; ++i) wide[i] = key[i % 4];
  std::uint64_t mask64;
  std::memcpy(&mask64, wide, 8);
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, in + i, 8);
    word ^= mask64;
    std::memcpy(out + i, &word, 8);
  }
  for (; i < length; ++i) out[i] = in[i] ^ key[i % 4];
}

Data unmaskData(std::span<const std::uint8_t> buffer, std::size_t maskStart, std::size_t offset, std::size_t length) {
  Data result(length);
  applyMask(result.data(), buffer.data() + offset, length, buffer.data() + maskStart);
  return result;
}

WSFramer::ParseResult WSFramer::parseFrame(std::span<const std::uint8_t> bytes, bool isServer,
                                           bool compressionEnabled, std::uint64_t maxPayloadLength) {
  ParseResult result;
  if (bytes.size() < 2) return result;
  const std::uint8_t* p = bytes.data();
  const bool isFin = (p[0] & finMask) != 0;
  const std::uint8_t rsv = p[0] & rsvMask;
  const std::uint8_t rawOpCode = p[0] & opCodeMask;
  const bool isMasked = (p[1] & maskBit) != 0;
  const std::uint8_t shortLength = p[1] & payloadLengthMask;
  const FrameOpCode opcode = frameOpCode(rawOpCode).value_or(FrameOpCode::unknown);
  const bool needsDecompression =
      compressionEnabled && opcode != FrameOpCode::continueFrame && (p[0] & rsv1Mask) != 0;

  if (!isServer && (isMasked || rsv != 0) && opcode != FrameOpCode::pong && !needsDecompression) {
    return failure("masked and rsv data is not currently supported");
  }
  if (isServer && !isMasked) return failure("client frames must be masked");
  if (!isKnownFrameOpCode(opcode)) return failure("unknown opcode: " + std::to_string(rawOpCode));
  if (isControl(opcode) && !isFin) return failure("control frames can't be fragmented");
  if (isControl(opcode) && shortLength > 125) {
    return failure("payload length is longer than allowed for a control frame");
  }

  std::size_t headerLength = 2;
  std::uint64_t payloadLength = shortLength;
  if (shortLength == 126) {
    if (bytes.size() < 4) return result;
    payloadLength = readUint16(p, 2);
    headerLength = 4;
  } else if (shortLength == 127) {
    if (bytes.size() < 10) return result;
    payloadLength = readUint64(p, 2);
    headerLength = 10;
    if (payloadLength >> 63) return failure("payload length has the most significant bit set");
  }
  // Refused before any of it is buffered.
  if (payloadLength > maxPayloadLength) {
    return failure("payload length is longer than the maximum of " + std::to_string(maxPayloadLength) + " bytes",
                   rawValue(CloseCode::messageTooBig));
  }
  std::size_t maskStart = 0;
  if (isMasked) {
    maskStart = headerLength;
    headerLength += 4;
    if (bytes.size() < headerLength) return result;
  }
  if (bytes.size() - headerLength < payloadLength) return result;

  const auto length = static_cast<std::size_t>(payloadLength);
  Frame& frame = result.frame;
  frame.isFin = isFin;
  frame.needsDecompression = needsDecompression;
  frame.isMasked = isMasked;
  frame.opcode = opcode;
  frame.payloadLength = payloadLength;
  frame.payload = isMasked ? unmaskData(bytes, maskStart, headerLength, length)
                           : Data(p + headerLength, p + headerLength + length);
  frame.closeCode = rawValue(CloseCode::normal);
  if (opcode == FrameOpCode::connectionClose) {
    if (length == 1) {
      frame.closeCode = rawValue(CloseCode::protocolError);
      frame.payload.clear();
    } else if (length >= 2) {
      const std::uint16_t code = readUint16(frame.payload.data(), 0);
      frame.closeCode = isRefusedCloseCode(code) ? rawValue(CloseCode::protocolError) : code;
      frame.payload.erase(frame.payload.begin(), frame.payload.begin() + 2);
    }
  }
  result.kind = ParseResult::Kind::frame;
  result.consumed = headerLength + length;
  return result;
}

WSFramer::WSFramer(bool isServer, std::uint64_t maxPayloadLength)
    : isServer_(isServer), maxPayloadLength_(maxPayloadLength) {}

void WSFramer::registerDelegate(std::weak_ptr<FramerEventClient> delegate) { delegate_ = std::move(delegate); }

std::shared_ptr<FramerEventClient> WSFramer::delegate() const { return delegate_.lock(); }

void WSFramer::add(Data data) {
  std::lock_guard lock(mutex_);
  process(std::move(data));
}

// Everything added so far has been reported when add() returned.
void WSFramer::flush(std::function<void()> then) {
  if (then) then();
}

void WSFramer::reset() {
  std::lock_guard lock(mutex_);
  buffer_.clear();
}

void WSFramer::process(Data data) {
  if (buffer_.empty()) {
    // The common case: whole frames in one read, read straight from it.
    auto used = consume(data);
    if (!used || *used >= data.size()) return;
    if (*used == 0) {
      buffer_ = std::move(data);
    } else {
      buffer_.assign(data.begin() + static_cast<std::ptrdiff_t>(*used), data.end());
    }
    reserveForPartialFrame();
    return;
  }
  buffer_.insert(buffer_.end(), data.begin(), data.end());
  auto used = consume(buffer_);
  if (!used) {
    buffer_.clear();
  } else if (*used >= buffer_.size()) {
    buffer_.clear();
  } else {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(*used));
    reserveForPartialFrame();
  }
}

void WSFramer::reserveForPartialFrame() {
  if (buffer_.size() < 2) return;
  const std::uint8_t shortLength = buffer_[1] & payloadLengthMask;
  std::uint64_t length = shortLength;
  std::size_t header = 2;
  if (shortLength == 126) {
    if (buffer_.size() < 4) return;
    length = readUint16(buffer_.data(), 2);
    header = 4;
  } else if (shortLength == 127) {
    if (buffer_.size() < 10) return;
    length = readUint64(buffer_.data(), 2);
    header = 10;
  }
  if ((buffer_[1] & maskBit) != 0) header += 4;
  // Frames over the limit are refused by the parser; nothing is reserved for them.
  if (length <= maxPayloadLength_) buffer_.reserve(header + static_cast<std::size_t>(length));
}

std::optional<std::size_t> WSFramer::consume(std::span<const std::uint8_t> bytes) {
  std::size_t offset = 0;
  for (;;) {
    auto result = parseFrame(bytes.subspan(offset), isServer_, compressionEnabled_, maxPayloadLength_);
    switch (result.kind) {
      case ParseResult::Kind::needsMoreData:
        return offset;
      case ParseResult::Kind::error:
        if (auto client = delegate()) client->frameProcessed(FrameEvent::error(result.error));
        return std::nullopt;
      case ParseResult::Kind::frame:
        offset += result.consumed;
        if (auto client = delegate()) client->frameProcessed(FrameEvent::frame(std::move(result.frame)));
        if (offset >= bytes.size()) return offset;
        break;
    }
  }
}

Data WSFramer::createWriteFrame(FrameOpCode opcode, const Data& payload, bool isCompressed) {
  const std::size_t length = payload.size();
  std::size_t headerLength = length < 126 ? 2 : (length <= 0xFFFF ? 4 : 10);
  const std::size_t maskLength = isServer_ ? 0 : 4;
  Data frame(headerLength + maskLength + length);
  std::uint8_t* p = frame.data();
  p[0] = static_cast<std::uint8_t>(finMask | rawValue(opcode) | (isCompressed ? rsv1Mask : 0));
  if (length < 126) {
    p[1] = static_cast<std::uint8_t>(length);
  } else if (length <= 0xFFFF) {
    p[1] = 126;
    writeUint16(p, 2, static_cast<std::uint16_t>(length));
  } else {
    p[1] = 127;
    writeUint64(p, 2, length);
  }
  if (isServer_) {
    if (length > 0) std::memcpy(p + headerLength, payload.data(), length);
    return frame;
  }
  p[1] |= maskBit;
  writeUint32(p, headerLength, nextMaskKey());
  if (length > 0) applyMask(p + headerLength + 4, payload.data(), length, p + headerLength);
  return frame;
}

}  // namespace websocket
