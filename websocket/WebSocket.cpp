#include "websocket/WebSocket.hpp"

#include <mutex>
#include <vector>

#include "websocket/FoundationHTTPHandler.hpp"
#include "websocket/FoundationSecurity.hpp"
#include "websocket/NativeEngine.hpp"
#include "websocket/TCPTransport.hpp"
#include "websocket/WSEngine.hpp"
#include "websocket/WSFramer.hpp"

namespace websocket {

// Events waiting for the callback queue; one delivery is on its way while the
// list is not empty, so a burst costs one hand-over.
class WebSocket::Inbox final : public EngineDelegate, public std::enable_shared_from_this<Inbox> {
public:
  void address(std::weak_ptr<WebSocket> socket, std::shared_ptr<platform::dispatch::Queue> queue) {
    std::lock_guard lock(mutex_);
    owner_ = std::move(socket);
    queue_ = std::move(queue);
  }

  void didReceive(WebSocketEvent event) override {
    std::weak_ptr<WebSocket> owner;
    std::shared_ptr<platform::dispatch::Queue> queue;
    {
      std::lock_guard lock(mutex_);
      pending_.push_back(std::move(event));
      if (pending_.size() > 1) return;
      owner = owner_;
      queue = queue_;
    }
    queue->async([owner = std::move(owner), inbox = shared_from_this()] { deliverPending(owner, *inbox); });
  }

  std::vector<WebSocketEvent> take() {
    std::vector<WebSocketEvent> events;
    std::lock_guard lock(mutex_);
    events.swap(pending_);
    return events;
  }

  // The list's storage back for the next burst, unless another burst began.
  void giveBack(std::vector<WebSocketEvent> storage) {
    storage.clear();
    std::lock_guard lock(mutex_);
    if (pending_.empty()) pending_.swap(storage);
  }

private:
  std::mutex mutex_;
  std::vector<WebSocketEvent> pending_;
  std::weak_ptr<WebSocket> owner_;
  std::shared_ptr<platform::dispatch::Queue> queue_;
};

WebSocket::WebSocket(URLRequest initialRequest, std::shared_ptr<Engine> engine)
    : request(std::move(initialRequest)), engine_(std::move(engine)), inbox_(std::make_shared<Inbox>()) {}

std::shared_ptr<WebSocket> WebSocket::make(URLRequest request, std::shared_ptr<Engine> engine) {
  return std::make_shared<WebSocket>(std::move(request), std::move(engine));
}

std::shared_ptr<WebSocket> WebSocket::make(URLRequest request, std::shared_ptr<CertificatePinning> certPinner,
                                           std::shared_ptr<CompressionHandler> compressionHandler,
                                           bool useCustomEngine) {
  if (!useCustomEngine) return make(std::move(request), std::make_shared<NativeEngine>());
  auto engine = std::make_shared<WSEngine>(
      std::make_shared<TCPTransport>(), std::move(certPinner), std::make_shared<FoundationSecurity>(false),
      std::make_shared<FoundationHTTPHandler>(), std::make_shared<WSFramer>(false), std::move(compressionHandler));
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
  inbox_->address(weak_from_this(), callbackQueue);
  engine_->registerDelegate(inbox_);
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
  inbox_->address(weak_from_this(), callbackQueue);
  inbox_->didReceive(std::move(event));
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

void WebSocket::deliverPending(const std::weak_ptr<WebSocket>& weak, Inbox& inbox) {
  auto events = inbox.take();
  std::shared_ptr<Engine> engine;
  if (auto self = weak.lock()) engine = self->engine_;
  if (!engine) return;
  {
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
  inbox.giveBack(std::move(events));
}

}  // namespace websocket
