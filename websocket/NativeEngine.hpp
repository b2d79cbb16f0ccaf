#pragma once

#include <memory>

#include "websocket/Engine.hpp"

namespace websocket {

class WSEngine;

// The engine over the platform's libwebsockets service: the library makes and
// serves plain connections (secure ones go over the network thread's TLS
// stream) and the protocol on top is the standard engine's, so both engines
// answer the same wire with the same events, errors and close codes. It takes
// neither a certificate pinner nor compression.
class NativeEngine : public Engine {
public:
  NativeEngine();

  void registerDelegate(std::weak_ptr<EngineDelegate> delegate) override;
  void start(URLRequest request) override;
  void stop(std::uint16_t closeCode) override;
  void forceStop() override;
  void write(const std::string& string, WriteCompletion completion) override;
  void write(Data data, FrameOpCode opcode, WriteCompletion completion) override;
  void setReadingPaused(bool paused) override;

private:
  std::shared_ptr<WSEngine> engine_;
};

}  // namespace websocket
