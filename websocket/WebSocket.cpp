#include "websocket/WebSocket.hpp"

#include <mutex>
#include <span>
#include <vector>

#include "websocket/FoundationHTTPHandler.hpp"
#include "websocket/FoundationSecurity.hpp"
#include "websocket/NativeEngine.hpp"
#include "websocket/TCPTransport.hpp"
#include "websocket/WSEngine.hpp"
#include "websocket/WSFramer.hpp"

namespace websocket {

namespace {

// What an event holds in memory, for the bound on what waits.
std::size_t sizeOf(const WebSocketEvent& event) {
  std::size_t payload = 0;
  if (const auto* text = event.as<WebSocketEvent::Text>()) payload = text->string.size();
  if (const auto* binary = event.as<WebSocketEvent::Binary>()) payload = binary->data.size();
  if (const auto* ping = event.as<WebSocketEvent::Ping>()) payload = ping->data ? ping->data->size() : 0;
  if (const auto* pong = event.as<WebSocketEvent::Pong>()) payload = pong->data ? pong->data->size() : 0;
  return sizeof(WebSocketEvent) + payload;
}

}  // namespace

// Events waiting for the callback queue. One delivery is on its way while any
// wait; it hands over a piece of them and comes back for the rest behind
// whatever else was queued meanwhile. Past a bound the engine stops reading
// until the callback queue has caught up.
class WebSocket::Inbox final : public EngineDelegate, public std::enable_shared_from_this<Inbox> {
public:
  void address(std::weak_ptr<WebSocket> socket, std::shared_ptr<platform::dispatch::Queue> queue,
               std::weak_ptr<Engine> engine) {
    std::lock_guard lock(mutex_);
    owner_ = std::move(socket);
    queue_ = std::move(queue);
    engine_ = std::move(engine);
  }

  void didReceive(WebSocketEvent event) override {
    const std::size_t size = sizeOf(event);
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(event));
    waitingBytes_ += size;
    // Under the lock, so that a pause and the resume that follows reach the engine in their order.
    if (!readingPaused_ && waitingBytes_ > maxPendingBytes) setReadingPaused(true);
    if (!deliveryQueued_) scheduleDelivery();
  }

  // The next piece, in order; empty once nothing waits. Callback queue only.
  std::span<const WebSocketEvent> nextPiece() {
    if (next_ == delivering_.size()) {
      delivering_.clear();
      next_ = 0;
      std::lock_guard lock(mutex_);
      delivering_.swap(pending_);
    }
    const std::size_t first = pieceStart_ = next_;
    std::size_t bytes = 0;
    while (next_ < delivering_.size() && next_ - first < maxEventsPerDelivery) {
      const std::size_t size = sizeOf(delivering_[next_]);
      if (next_ > first && bytes + size > maxBytesPerDelivery) break;
      bytes += size;
      ++next_;
    }
    pieceBytes_ = bytes;
    return {delivering_.data() + first, next_ - first};
  }

  // After a piece: reading resumes once half the bound is left, and the next
  // piece is queued behind what came meanwhile.
  void pieceDelivered() {
    // Delivered events let go of their payloads now: the rest of the list may wait long.
    for (std::size_t i = pieceStart_; i < next_; ++i) delivering_[i] = WebSocketEvent::cancelled();
    std::lock_guard lock(mutex_);
    waitingBytes_ -= pieceBytes_;
    pieceBytes_ = 0;
    if (readingPaused_ && waitingBytes_ <= maxPendingBytes / 2) setReadingPaused(false);
    deliveryQueued_ = false;
    if (next_ < delivering_.size() || !pending_.empty()) scheduleDelivery();
  }

private:
  // Under mutex_.
  void scheduleDelivery() {
    deliveryQueued_ = true;
    queue_->async([owner = owner_, inbox = shared_from_this()] { deliverPending(owner, *inbox); });
  }
  // Under mutex_.
  void setReadingPaused(bool paused) {
    readingPaused_ = paused;
    if (auto engine = engine_.lock()) engine->setReadingPaused(paused);
  }

  std::mutex mutex_;
  std::vector<WebSocketEvent> pending_;
  std::size_t waitingBytes_ = 0;  // of the events not yet delivered, in both lists
  bool deliveryQueued_ = false;
  bool readingPaused_ = false;
  std::weak_ptr<WebSocket> owner_;
  std::shared_ptr<platform::dispatch::Queue> queue_;
  std::weak_ptr<Engine> engine_;
  // Callback queue only: the list being delivered and the first event not yet handed over.
  std::vector<WebSocketEvent> delivering_;
  std::size_t pieceStart_ = 0;
  std::size_t next_ = 0;
  std::size_t pieceBytes_ = 0;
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
  inbox_->address(weak_from_this(), callbackQueue, engine_);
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
  inbox_->address(weak_from_this(), callbackQueue, engine_);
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
  std::shared_ptr<Engine> engine;
  if (auto self = weak.lock()) engine = self->engine_;
  if (!engine) return;
  const auto events = inbox.nextPiece();
  {
    // What the handlers write in answer to a piece goes out in one piece after
    // it, not in one system call per event.
    const WriteHold hold(events.size() > 1 ? std::move(engine) : nullptr);
    for (const auto& event : events) {
      auto self = weak.lock();
      if (!self) return;
      if (auto receiver = self->delegate.lock()) receiver->didReceive(event, *self);
      if (self->onEvent) self->onEvent(event);
    }
  }
  inbox.pieceDelivered();
}

}  // namespace websocket
