#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "websocket/Codes.hpp"
#include "websocket/Data.hpp"
#include "websocket/WebSocketEvent.hpp"

namespace websocket {

class EngineDelegate {
public:
  virtual ~EngineDelegate() = default;
  virtual void didReceive(WebSocketEvent event) = 0;
};

using WriteCompletion = std::function<void()>;

// Runs one connection for the facade.
class Engine {
public:
  virtual ~Engine() = default;
  virtual void registerDelegate(std::weak_ptr<EngineDelegate> delegate) = 0;
  virtual void start(URLRequest request) = 0;
  virtual void stop(std::uint16_t closeCode) = 0;
  virtual void forceStop() = 0;
  virtual void write(Data data, FrameOpCode opcode, WriteCompletion completion) = 0;
  virtual void write(const std::string& string, WriteCompletion completion) = 0;
  // Frames straight from the caller's bytes where the engine can; they may be
  // reused once this returns.
  virtual void writeFrom(std::span<const std::uint8_t> bytes, FrameOpCode opcode, WriteCompletion completion) {
    write(Data(bytes.begin(), bytes.end()), opcode, std::move(completion));
  }
  // Writes made from holdWrites() until the matching releaseWrites() may go
  // out together then, in order; holds nest.
  virtual void holdWrites() {}
  virtual void releaseWrites() {}
  // While paused the engine reads nothing more from the peer; events already
  // read are still reported.
  virtual void setReadingPaused(bool paused) { (void)paused; }
};

}  // namespace websocket
