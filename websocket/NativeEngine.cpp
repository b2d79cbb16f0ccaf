/*
 * Forwards each call to an inner WSEngine, which does the protocol work. What is chosen here is
 * the stream beneath that engine's TCPTransport: makeStream picks one by whether the connection
 * uses TLS.
 */
#include "websocket/NativeEngine.hpp"

#include "platform/net/io/LwsStream.hpp"
#include "platform/net/io/TcpStream.hpp"
#include "websocket/TCPTransport.hpp"
#include "websocket/WSEngine.hpp"

namespace websocket {

namespace {

std::shared_ptr<platform::net::ByteStream> makeStream(const platform::net::StreamOptions& options,
                                                      platform::net::ByteStream::EventHandler handler) {
  // The library's raw connections cannot carry TLS; secure ones take the network thread's stream.
  if (options.useTLS) return platform::net::TcpStream::make(std::move(handler));
  return platform::net::LwsStream::make(std::move(handler));
}

}  // namespace

// The transport receives a plain function pointer that captures nothing, so it doesn't depend on
// the lifetime of this object.
NativeEngine::NativeEngine() : engine_(std::make_shared<WSEngine>(std::make_shared<TCPTransport>(&makeStream))) {}

void NativeEngine::registerDelegate(std::weak_ptr<EngineDelegate> delegate) {
  // The delegate goes straight to the inner engine, so no copy is kept here and events don't pass
  // through this class.
  engine_->registerDelegate(std::move(delegate));
}

void NativeEngine::start(URLRequest request) { engine_->start(std::move(request)); }

void NativeEngine::stop(std::uint16_t closeCode) { engine_->stop(closeCode); }

void NativeEngine::forceStop() { engine_->forceStop(); }

void NativeEngine::write(const std::string& string, WriteCompletion completion) {
  engine_->write(string, std::move(completion));
}

void NativeEngine::write(Data data, FrameOpCode opcode, WriteCompletion completion) {
  engine_->write(std::move(data), opcode, std::move(completion));
}

void NativeEngine::setReadingPaused(bool paused) { engine_->setReadingPaused(paused); }

}  // namespace websocket
