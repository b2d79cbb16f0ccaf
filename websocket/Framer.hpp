#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "websocket/Codes.hpp"
#include "websocket/Data.hpp"
#include "websocket/Error.hpp"
#include "websocket/EventCases.hpp"

namespace websocket {

struct Frame {
  bool isFin = false;
  bool needsDecompression = false;
  bool isMasked = false;
  FrameOpCode opcode = FrameOpCode::unknown;
  std::uint64_t payloadLength = 0;
  Data payload;
  std::uint16_t closeCode = 0;

  friend bool operator==(const Frame&, const Frame&) = default;
};

namespace cases {
struct FrameCase {
  Frame frame;
  friend bool operator==(const FrameCase&, const FrameCase&) = default;
};
}  // namespace cases

struct FrameEvent : OneOf<cases::FrameCase, cases::ErrorCase> {
  using FrameCase = cases::FrameCase;
  using ErrorCase = cases::ErrorCase;
  using OneOf::OneOf;

  static FrameEvent frame(Frame f) { return {FrameCase{std::move(f)}}; }
  static FrameEvent error(Error e) { return {ErrorCase{std::move(e)}}; }
};

class FramerEventClient {
public:
  virtual ~FramerEventClient() = default;
  virtual void frameProcessed(FrameEvent event) = 0;
};

class Framer {
public:
  virtual ~Framer() = default;
  virtual void add(Data data) = 0;
  virtual void registerDelegate(std::weak_ptr<FramerEventClient> delegate) = 0;
  // Frames `payload` into `frames` from `at` on and ends `frames` there; its
  // allocation is reused and the bytes from `at` on are overwritten.
  virtual void writeFrame(FrameOpCode opcode, std::span<const std::uint8_t> payload, bool isCompressed, Data& frames,
                          std::size_t at) = 0;
  Data createWriteFrame(FrameOpCode opcode, std::span<const std::uint8_t> payload, bool isCompressed) {
    Data frame;
    writeFrame(opcode, payload, isCompressed, frame, 0);
    return frame;
  }
  virtual void updateCompression(bool supports) = 0;
  virtual bool supportsCompression() = 0;

  // Runs `then` once every byte added so far has been parsed and reported,
  // so that what follows the data (a closed stream) is reported after it.
  virtual void flush(std::function<void()> then) { then(); }
  // Drops a partial frame of an earlier connection.
  virtual void reset() {}
};

}  // namespace websocket
