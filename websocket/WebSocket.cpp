#include "websocket/WebSocket.hpp"

#include "websocket/FoundationHTTPHandler.hpp"
#include "websocket/FoundationSecurity.hpp"
#include "websocket/NativeEngine.hpp"
#include "websocket/TCPTransport.hpp"
#include "websocket/WSEngine.hpp"
#include "websocket/WSFramer.hpp"

namespace websocket {

WebSocket::WebSocket(URLRequest initialRequest, std::shared_ptr<Engine> engine)
    : request(std::move(initialRequest)), engine_(std::move(engine)) {}

std::shared_ptr<WebSocket> WebSocket::make(URLRequest request, std::shared_ptr<Engine> engine) {
  return std::make_shared<WebSocket>(std::move(request), std::move(engine));
}

std::shared_ptr<WebSocket> WebSocket::make(URLRequest request, std::shared_ptr<CertificatePinning> certPinner,
                                           std::shared_ptr<CompressionHandler> compressionHandler,
                                           bool useCustomEngine) {
  if (!useCustomEngine) return make(std::move(request), std::make_shared<NativeEngine>());
  auto engine = std::make_shared<WSEngine>(std::make_shared<TCPTransport>(), std::move(certPinner),
                                           std::make_shared<FoundationSecurity>(false),
                                           std::make_shared<FoundationHTTPHandler>(),
                                           std::make_shared<WSFramer>(false), std::move(compressionHandler));
  return make(std::move(request), std::move(engine));
}

bool WebSocket::respondToPingWithPong() const {
  if (auto* engine = dynamic_cast<WSEngine*>(engine_.get())) return engine->respondToPingWithPong();
  return true;
}

void WebSocket::setRespondToPingWithPong(bool respond) {
  if (auto* engine = dynamic_cast<WSEngine*>(engine_.get())) engine->setRespondToPingWithPong(respond);
}

void WebSocket::connect() {
  engine_->registerDelegate(weak_from_this());
  engine_->start(request);
}

void WebSocket::disconnect(std::uint16_t closeCode) { engine_->stop(closeCode); }

void WebSocket::forceDisconnect() { engine_->forceStop(); }

void WebSocket::write(const std::string& string, WriteCompletion completion) {
  engine_->write(string, std::move(completion));
}

void WebSocket::write(Data data, WriteCompletion completion) {
  engine_->write(std::move(data), FrameOpCode::binaryFrame, std::move(completion));
}

void WebSocket::write(std::span<const std::uint8_t> bytes, WriteCompletion completion) {
  engine_->writeFrom(bytes, FrameOpCode::binaryFrame, std::move(completion));
}

void WebSocket::writeStringData(Data stringData, WriteCompletion completion) {
  engine_->write(std::move(stringData), FrameOpCode::textFrame, std::move(completion));
}

void WebSocket::writePing(Data ping, WriteCompletion completion) {
  engine_->write(std::move(ping), FrameOpCode::ping, std::move(completion));
}

void WebSocket::writePong(Data pong, WriteCompletion completion) {
  engine_->write(std::move(pong), FrameOpCode::pong, std::move(completion));
}

void WebSocket::didReceive(WebSocketEvent event) {
  {
    std::lock_guard lock(pendingMutex_);
    pending_.push_back(std::move(event));
    if (pending_.size() > 1) return;
  }
  callbackQueue->async([weak = weak_from_this()] { deliverPending(weak); });
}

namespace {

// Holds the engine's writes while it lives.
class WriteHold {
public:
  explicit WriteHold(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {
    if (engine_) engine_->holdWrites();
  }
  ~WriteHold() {
    if (engine_) engine_->releaseWrites();
  }
  WriteHold(const WriteHold&) = delete;
  WriteHold& operator=(const WriteHold&) = delete;

private:
  std::shared_ptr<Engine> engine_;
};

}  // namespace

void WebSocket::deliverPending(const std::weak_ptr<WebSocket>& weak) {
  std::vector<WebSocketEvent> events;
  std::shared_ptr<Engine> engine;
  if (auto self = weak.lock()) {
    std::lock_guard lock(self->pendingMutex_);
    events.swap(self->pending_);
    engine = self->engine_;
  }
  // What the handlers write in answer to a burst goes out in one piece after
  // it, not in one system call per event.
  const WriteHold hold(events.size() > 1 ? std::move(engine) : nullptr);
  for (const auto& event : events) {
    auto self = weak.lock();
    if (!self) return;
    if (auto receiver = self->delegate.lock()) receiver->didReceive(event, *self);
    if (self->onEvent) self->onEvent(event);
  }
}

}  // namespace websocket
