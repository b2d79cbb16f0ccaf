/*
 * Turns a WebSocket byte stream into frames and packs outgoing payloads into frames. Incoming
 * bytes enter through add(), and process() sends them down one of three paths: on into a payload
 * already started, on into a header that was cut off, or through parseFrame() for frames that lie
 * whole in the read. Between reads at most one of header_ and arriving_ holds anything, and that
 * decides the path. The paths share readHeader() and readCloseCode(), so a frame meets the same
 * checks however it was split. Writing uses none of the reading state.
 */
#include "websocket/WSFramer.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <variant>

#include "platform/crypto/Random.hpp"

namespace websocket {

namespace {

// Mask keys from a batch of system randomness: one draw per 256 frames.
std::uint32_t nextMaskKey() {
  constexpr std::size_t batchSize = 256;
  thread_local std::array<std::uint32_t, batchSize> batch;
  // Starting at the end makes the first call on a thread draw a batch. Both variables are per
  // thread, so no lock is needed, and each key is handed out once.
  thread_local std::size_t next = batchSize;
  if (next == batchSize) {
    platform::crypto::randomBytes(std::span(reinterpret_cast<std::uint8_t*>(batch.data()), sizeof batch));
    next = 0;
  }
  return batch[next++];
}

// The first three masks and opCodeMask apply to byte 0 of a header, the last two to byte 1;
// finMask and maskBit are equal but never meet. Example: 0xC1 is FIN, RSV1 and opcode 1.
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

// The error type is the same for every failure; only the close code varies, and the size limit is
// the one caller that passes its own.
WSFramer::ParseResult failure(std::string message, std::uint16_t code = rawValue(CloseCode::protocolError)) {
  WSFramer::ParseResult result;
  result.kind = WSFramer::ParseResult::Kind::error;
  result.error = WSError{ErrorType::protocolError, std::move(message), code};
  return result;
}

// Codes reserved for local use, unassigned, or outside the range a peer may send.
bool isRefusedCloseCode(std::uint16_t code) {
  // What remains acceptable is 1000 to 1003, 1007 to 1014 and 3000 to 4999.
  return code < 1000 || (code >= 1004 && code <= 1006) || code == 1015 || (code >= 1016 && code <= 2999) ||
         code >= 5000;
}

}  // namespace

void writeUint16(std::uint8_t* buffer, std::size_t offset, std::uint16_t value) {
  buffer[offset] = static_cast<std::uint8_t>(value >> 8);
  buffer[offset + 1] = static_cast<std::uint8_t>(value);
}

void writeUint32(std::uint8_t* buffer, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    buffer[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

void writeUint64(std::uint8_t* buffer, std::size_t offset, std::uint64_t value) {
  for (int i = 0; i < 8; ++i)
    buffer[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
}

std::uint16_t readUint16(const std::uint8_t* buffer, std::size_t offset) {
  return static_cast<std::uint16_t>((buffer[offset] << 8) | buffer[offset + 1]);
}

std::uint64_t readUint64(const std::uint8_t* buffer, std::size_t offset) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value = (value << 8) | buffer[offset + i];
  return value;
}

// The 8-byte step keeps the key in phase because 8 is a multiple of 4. For 11 bytes, one word
// covers 0 to 7, then bytes 8, 9 and 10 use key[0], key[1] and key[2]. The tail reads `key` after
// output was written, so the key must not overlap `out`.
void applyMask(std::uint8_t* out, const std::uint8_t* in, std::size_t length, const std::uint8_t key[4]) {
  std::uint8_t wide[8];
  for (int i = 0; i < 8; ++i) wide[i] = key[i % 4];
  std::uint64_t mask64;
  // memcpy lets `in` and `out` have any alignment. Mask and data are loaded the same way, so the
  // machine's byte order does not matter.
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

// The caller must make sure that maskStart + 4 and offset + length lie within `buffer`.
Data unmaskData(std::span<const std::uint8_t> buffer, std::size_t maskStart, std::size_t offset, std::size_t length) {
  Data result(length);
  applyMask(result.data(), buffer.data() + offset, length, buffer.data() + maskStart);
  return result;
}

namespace {

// What a frame's header says, once all of it is there and it is valid.
struct Header {
  bool isFin = false;
  bool needsDecompression = false;
  bool isMasked = false;
  FrameOpCode opcode = FrameOpCode::unknown;
  std::size_t length = 0;  // of the header, with the mask key
  std::uint64_t payloadLength = 0;
};

// Reads the header at the front of `bytes`: a header, nothing while it is
// incomplete, or the failure that ends the stream.
std::variant<std::monostate, Header, WSFramer::ParseResult> readHeader(std::span<const std::uint8_t> bytes,
                                                                       bool isServer, bool compressionEnabled,
                                                                       std::uint64_t maxPayloadLength) {
  if (bytes.size() < 2) return std::monostate{};
  const std::uint8_t* p = bytes.data();
  Header header;
  header.isFin = (p[0] & finMask) != 0;
  const std::uint8_t rsv = p[0] & rsvMask;
  const std::uint8_t rawOpCode = p[0] & opCodeMask;
  header.isMasked = (p[1] & maskBit) != 0;
  const std::uint8_t shortLength = p[1] & payloadLengthMask;
  // A value with no opcode of its own becomes unknown and is refused below; rawOpCode is kept for
  // the message.
  header.opcode = frameOpCode(rawOpCode).value_or(FrameOpCode::unknown);
  // Only the first frame of a data message can say it is compressed.
  header.needsDecompression = compressionEnabled &&
                              (header.opcode == FrameOpCode::textFrame || header.opcode == FrameOpCode::binaryFrame) &&
                              (p[0] & rsv1Mask) != 0;
  const FrameOpCode opcode = header.opcode;
  // RSV1 counts as explained only when it marks a compressed message. For 0xC1 with compression
  // on, 0x40 & 0x30 leaves 0; with it off, 0x40 remains.
  const std::uint8_t unexplainedRsv = rsv & (header.needsDecompression ? rsvMask & ~rsv1Mask : rsvMask);

  if (!isServer && (header.isMasked || unexplainedRsv != 0) && opcode != FrameOpCode::pong) {
    return failure("masked and rsv data is not currently supported");
  }
  if (isServer && !header.isMasked) return failure("client frames must be masked");
  if (!isKnownFrameOpCode(opcode)) return failure("unknown opcode: " + std::to_string(rawOpCode));
  if (isControl(opcode) && !header.isFin) return failure("control frames can't be fragmented");
  // Only 126 and 127 can exceed 125 here, so such a control frame is refused without waiting for
  // its extended length.
  if (isControl(opcode) && shortLength > 125) {
    return failure("payload length is longer than allowed for a control frame");
  }

  header.length = 2;
  header.payloadLength = shortLength;
  // 126 and 127 are markers for a 16-bit or 64-bit length that follows. Example: 0x82 0x7E 0x01
  // 0x00 gives a payload of 256 bytes and a header of 4 so far.
  if (shortLength == 126) {
    if (bytes.size() < 4) return std::monostate{};
    header.payloadLength = readUint16(p, 2);
    header.length = 4;
  } else if (shortLength == 127) {
    if (bytes.size() < 10) return std::monostate{};
    header.payloadLength = readUint64(p, 2);
    header.length = 10;
    if (header.payloadLength >> 63) return failure("payload length has the most significant bit set");
  }
  // Refused before any of it is buffered.
  if (header.payloadLength > maxPayloadLength) {
    // A payload of exactly the maximum passes. The check comes before the wait for the mask key,
    // so an oversized frame fails as soon as its length is known.
    return failure("payload length is longer than the maximum of " + std::to_string(maxPayloadLength) + " bytes",
                   rawValue(CloseCode::messageTooBig));
  }
  // The key counts as part of the header, so whoever gets a Header can read the key from its last
  // four bytes. A masked frame with a 16-bit length has a header of 8 bytes.
  if (header.isMasked) header.length += 4;
  if (bytes.size() < header.length) return std::monostate{};
  return header;
}

// The payload stays empty for the caller to fill. The close code starts as normal, which is what a
// close frame without a payload ends up reporting.
Frame frameOf(const Header& header) {
  Frame frame;
  frame.isFin = header.isFin;
  frame.needsDecompression = header.needsDecompression;
  frame.isMasked = header.isMasked;
  frame.opcode = header.opcode;
  frame.payloadLength = header.payloadLength;
  frame.closeCode = rawValue(CloseCode::normal);
  return frame;
}

// A close frame's payload starts with its code; one a peer may not send fails the stream.
std::optional<WSFramer::ParseResult> readCloseCode(Frame& frame) {
  // Needs the whole payload, already unmasked.
  if (frame.opcode != FrameOpCode::connectionClose || frame.payload.empty()) return std::nullopt;
  if (frame.payload.size() == 1) return failure("close frame payload can't be 1 byte");
  const std::uint16_t code = readUint16(frame.payload.data(), 0);
  if (isRefusedCloseCode(code)) return failure("invalid close code: " + std::to_string(code));
  frame.closeCode = code;
  // Leaves only the reason text. Example: 0x03 0xE8 followed by "bye" gives code 1000 and the
  // payload "bye".
  frame.payload.erase(frame.payload.begin(), frame.payload.begin() + 2);
  return std::nullopt;
}

}  // namespace

WSFramer::ParseResult WSFramer::parseFrame(std::span<const std::uint8_t> bytes, bool isServer, bool compressionEnabled,
                                           std::uint64_t maxPayloadLength) {
  auto read = readHeader(bytes, isServer, compressionEnabled, maxPayloadLength);
  if (auto* failed = std::get_if<ParseResult>(&read)) return std::move(*failed);
  ParseResult result;
  const auto* header = std::get_if<Header>(&read);
  // The subtraction can't wrap, since a Header is returned only once all its bytes are there.
  // Nothing is copied for a partial payload, and `consumed` stays 0.
  if (!header || bytes.size() - header->length < header->payloadLength) return result;

  const auto length = static_cast<std::size_t>(header->payloadLength);
  const std::uint8_t* payload = bytes.data() + header->length;
  result.frame = frameOf(*header);
  if (header->isMasked) {
    result.frame.payload.resize(length);
    // The key sits directly in front of the payload.
    applyMask(result.frame.payload.data(), payload, length, payload - 4);
  } else {
    result.frame.payload.assign(payload, payload + length);
  }
  // The kind becomes `frame` only after this check, so a refused close frame never passes for a
  // readable one.
  if (auto refused = readCloseCode(result.frame)) return std::move(*refused);
  result.kind = ParseResult::Kind::frame;
  result.consumed = header->length + length;
  return result;
}

WSFramer::WSFramer(bool isServer, std::uint64_t maxPayloadLength)
    : isServer_(isServer), maxPayloadLength_(maxPayloadLength) {}

void WSFramer::registerDelegate(std::weak_ptr<FramerEventClient> delegate) { delegate_ = std::move(delegate); }

std::shared_ptr<FramerEventClient> WSFramer::delegate() const { return delegate_.lock(); }

// Runs with mutex_ held, since all reading goes through add(). The client must not call add() or
// reset() on this framer from frameProcessed(): the mutex is not recursive. Without a living
// client the event is dropped.
void WSFramer::report(FrameEvent event) {
  if (auto client = delegate()) client->frameProcessed(std::move(event));
}

void WSFramer::add(Data data) {
  std::lock_guard lock(mutex_);
  // No span into `data` outlives this call; whatever is unfinished has been copied into header_ or
  // arriving_.
  process(data);
}

// Everything added so far has been reported when add() returned.
void WSFramer::flush(std::function<void()> then) {
  if (then) then();
}

void WSFramer::reset() {
  // Forgets a half-read header or frame, so the next byte added is taken as the start of a header.
  // The delegate and the compression setting stay.
  std::lock_guard lock(mutex_);
  header_.clear();
  arriving_.reset();
}

// Whole frames are read where they stand in the read; a frame cut by the end
// of a read continues in its own payload buffer, so no byte is copied twice.
void WSFramer::process(std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    std::optional<std::size_t> used;
    if (arriving_) {
      used = fillFrame(data);
    } else if (!header_.empty()) {
      used = completeHeader(data);
    } else {
      used = consume(data);
      // What consume() leaves over is the start of one incomplete frame. If its header is whole,
      // only payload is missing and startFrame() takes all the rest; otherwise the few header
      // bytes wait in header_ for completeHeader().
      if (used && *used < data.size()) {
        const auto rest = data.subspan(*used);
        if (std::holds_alternative<Header>(readHeader(rest, isServer_, compressionEnabled_, maxPayloadLength_))) {
          const auto started = startFrame(rest);
          if (!started) return;
          *used += *started;
        } else {
          header_.assign(rest.begin(), rest.end());
          return;
        }
      }
    }
    // After an error the remainder of this read is dropped, as the next frame boundary is no
    // longer known.
    if (!used) return;
    data = data.subspan(*used);
  }
}

std::optional<std::size_t> WSFramer::completeHeader(std::span<const std::uint8_t> data) {
  // At most 14 header bytes: taking that many never reaches past the header
  // into a payload that then would be copied twice; only what is missing is taken.
  constexpr std::size_t longestHeader = 14;
  const std::size_t take = std::min(data.size(), longestHeader - std::min(header_.size(), longestHeader));
  const std::size_t before = header_.size();
  header_.insert(header_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
  auto read = readHeader(header_, isServer_, compressionEnabled_, maxPayloadLength_);
  if (auto* failed = std::get_if<ParseResult>(&read)) {
    header_.clear();
    report(FrameEvent::error(failed->error));
    return std::nullopt;
  }
  const auto* header = std::get_if<Header>(&read);
  if (!header) return take;
  // Bytes past the header go back to the read they came from.
  const std::size_t used = header->length - before;
  // header_ has to be empty from here on, or process() would take the next bytes for header.
  // `header` points into `read`, not into these bytes, so it stays valid.
  Data bytes = std::move(header_);
  header_.clear();
  // Passes no payload bytes, yet a frame with an empty payload is finished and reported within
  // this call.
  if (!startFrame(std::span(bytes).first(header->length))) return std::nullopt;
  return used;
}

std::optional<std::size_t> WSFramer::startFrame(std::span<const std::uint8_t> bytes) {
  // std::get throws on anything but a Header, so callers first check that the header is whole and
  // valid.
  const auto header = std::get<Header>(readHeader(bytes, isServer_, compressionEnabled_, maxPayloadLength_));
  ArrivingFrame& arriving = arriving_.emplace();
  arriving.frame = frameOf(header);
  arriving.length = static_cast<std::size_t>(header.payloadLength);
  // Grown once to its full size, never zero-filled.
  arriving.frame.payload.reserve(arriving.length);
  // The key is copied because the bytes it came from are gone by the next read.
  if (header.isMasked) std::memcpy(arriving.key, bytes.data() + header.length - 4, 4);
  const auto filled = fillFrame(bytes.subspan(header.length));
  if (!filled) return std::nullopt;
  return header.length + *filled;
}

// Needs arriving_ to be set. The payload's current size is the only record of progress.
std::optional<std::size_t> WSFramer::fillFrame(std::span<const std::uint8_t> data) {
  ArrivingFrame& arriving = *arriving_;
  Data& payload = arriving.frame.payload;
  const std::size_t filled = payload.size();
  // Stops at the end of this frame; bytes beyond it belong to the next one and go back to
  // process().
  const std::size_t take = std::min(data.size(), arriving.length - filled);
  if (arriving.frame.isMasked) {
    // The key turns with the payload's position.
    std::uint8_t key[4];
    // Example: with 5 bytes filled, the next byte needs key[1], so the turned key is 1, 2, 3, 0.
    for (std::size_t i = 0; i < 4; ++i) key[i] = arriving.key[(filled + i) % 4];
    payload.resize(filled + take);
    applyMask(payload.data() + filled, data.data(), take, key);
  } else {
    payload.insert(payload.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
  }
  // Also true at once for a length of 0, even with no data.
  if (payload.size() == arriving.length) {
    // The frame is moved out first because the reset ends the life of what `arriving` and
    // `payload` refer to. The close code is checked only now, as its two bytes may come in
    // separate reads.
    Frame frame = std::move(arriving.frame);
    arriving_.reset();
    if (auto refused = readCloseCode(frame)) {
      report(FrameEvent::error(refused->error));
      return std::nullopt;
    }
    report(FrameEvent::frame(std::move(frame)));
  }
  return take;
}

// Returns the offset of the first incomplete frame, 0 if not even one is whole. Frames ahead of a
// faulty one have been reported by the time the error is.
std::optional<std::size_t> WSFramer::consume(std::span<const std::uint8_t> bytes) {
  std::size_t offset = 0;
  for (;;) {
    auto result = parseFrame(bytes.subspan(offset), isServer_, compressionEnabled_, maxPayloadLength_);
    switch (result.kind) {
      case ParseResult::Kind::needsMoreData: return offset;
      case ParseResult::Kind::error: report(FrameEvent::error(result.error)); return std::nullopt;
      case ParseResult::Kind::frame:
        offset += result.consumed;
        report(FrameEvent::frame(std::move(result.frame)));
        if (offset >= bytes.size()) return offset;
        break;
    }
  }
}

// Writes one complete frame, FIN always set, at `at`. Bytes before `at` are kept, anything after
// the new frame is cut off. `payload` must not point into `frames`, since the resize may move its
// storage.
void WSFramer::writeFrame(FrameOpCode opcode, std::span<const std::uint8_t> payload, bool isCompressed, Data& frames,
                          std::size_t at) {
  const std::size_t length = payload.size();
  // Picks the shortest form: 125 takes 2 bytes, 126 and 65535 take 4, 65536 takes 10.
  std::size_t headerLength = length < 126 ? 2 : (length <= 0xFFFF ? 4 : 10);
  const std::size_t maskLength = isServer_ ? 0 : 4;
  frames.resize(at + headerLength + maskLength + length);
  std::uint8_t* p = frames.data() + at;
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
    // An empty span may hold a null pointer, which memcpy must not be given.
    if (length > 0) std::memcpy(p + headerLength, payload.data(), length);
    return;
  }
  // Added to the length already in this byte: 5 becomes 0x85.
  p[1] |= maskBit;
  writeUint32(p, headerLength, nextMaskKey());
  // Copies and masks in one pass. For 300 bytes from a client, the header fills 0 to 3, the key 4
  // to 7 and the payload starts at 8, 308 bytes in all.
  if (length > 0) applyMask(p + headerLength + 4, payload.data(), length, p + headerLength);
}

}  // namespace websocket
