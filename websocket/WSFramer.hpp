#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "websocket/Framer.hpp"

namespace websocket {

// Big-endian byte helpers for frame headers.
void writeUint16(std::uint8_t* buffer, std::size_t offset, std::uint16_t value);
void writeUint32(std::uint8_t* buffer, std::size_t offset, std::uint32_t value);
void writeUint64(std::uint8_t* buffer, std::size_t offset, std::uint64_t value);
std::uint16_t readUint16(const std::uint8_t* buffer, std::size_t offset);
std::uint64_t readUint64(const std::uint8_t* buffer, std::size_t offset);
// Byte i of the result is buffer[offset + i] XOR buffer[maskStart + i % 4].
Data unmaskData(std::span<const std::uint8_t> buffer, std::size_t maskStart, std::size_t offset, std::size_t length);
// XORs `length` bytes with the 4-byte key, in place or from `in` to `out`.
void applyMask(std::uint8_t* out, const std::uint8_t* in, std::size_t length, const std::uint8_t key[4]);

// Reads RFC 6455 frames from the byte stream and writes them. Bytes are
// parsed on the thread that adds them (the network thread), in the order
// they come; frames reach the delegate there, before add() returns.
class WSFramer : public Framer, public std::enable_shared_from_this<WSFramer> {
public:
  static constexpr std::uint64_t defaultMaxPayloadLength = 16 * 1024 * 1024;

  // One step of reading: a frame from the front of the bytes, a need for
  // more bytes, or the error that ends the stream.
  struct ParseResult {
    enum class Kind { needsMoreData, frame, error };
    Kind kind = Kind::needsMoreData;
    Frame frame;
    std::size_t consumed = 0;
    WSError error;
  };
  static ParseResult parseFrame(std::span<const std::uint8_t> bytes, bool isServer, bool compressionEnabled,
                                std::uint64_t maxPayloadLength = defaultMaxPayloadLength);

  explicit WSFramer(bool isServer = false, std::uint64_t maxPayloadLength = defaultMaxPayloadLength);

  bool compressionEnabled() const { return compressionEnabled_; }
  void setCompressionEnabled(bool enabled) { compressionEnabled_ = enabled; }
  std::uint64_t maxPayloadLength() const { return maxPayloadLength_; }
  bool isServer() const { return isServer_; }

  void updateCompression(bool supports) override { compressionEnabled_ = supports; }
  bool supportsCompression() override { return compressionEnabled_; }
  void add(Data data) override;
  void registerDelegate(std::weak_ptr<FramerEventClient> delegate) override;
  void writeFrame(FrameOpCode opcode, std::span<const std::uint8_t> payload, bool isCompressed, Data& frames,
                  std::size_t at) override;
  void flush(std::function<void()> then) override;
  void reset() override;

private:
  // A frame whose header is read and whose payload is still coming: the
  // payload is copied straight into its own buffer, read by read.
  struct ArrivingFrame {
    Frame frame;
    std::size_t length;  // of the whole payload
    std::uint8_t key[4];
  };

  void process(std::span<const std::uint8_t> data);
  // Takes what `data` holds of the header kept from earlier reads; returns how
  // many bytes it used, or nothing after an error.
  std::optional<std::size_t> completeHeader(std::span<const std::uint8_t> data);
  // Starts the frame at the front of `bytes` (its header whole and valid);
  // returns how many bytes it used, or nothing after an error.
  std::optional<std::size_t> startFrame(std::span<const std::uint8_t> bytes);
  std::optional<std::size_t> fillFrame(std::span<const std::uint8_t> data);
  // Reports what can be read from `bytes`; returns how many were used, or
  // nothing after an error.
  std::optional<std::size_t> consume(std::span<const std::uint8_t> bytes);
  void report(FrameEvent event);
  std::shared_ptr<FramerEventClient> delegate() const;

  std::weak_ptr<FramerEventClient> delegate_;  // set before data flows
  std::mutex mutex_;                           // one read at a time; a reset waits for the read under way
  Data header_;                                // the start of a header cut off by the end of a read
  std::optional<ArrivingFrame> arriving_;
  std::atomic<bool> compressionEnabled_{false};
  const bool isServer_;
  const std::uint64_t maxPayloadLength_;
};

}  // namespace websocket
