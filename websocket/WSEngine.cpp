#include "websocket/WSEngine.hpp"

#include <algorithm>
#include <cerrno>

#include "platform/net/http/CookieJar.hpp"
#include "platform/net/io/IoLoop.hpp"
#include "websocket/FoundationHTTPHandler.hpp"
#include "websocket/FoundationSecurity.hpp"
#include "websocket/HTTPWSHeader.hpp"
#include "websocket/WSFramer.hpp"

namespace websocket {

void OwedPongs::add(std::span<const std::uint8_t> frame) {
  if (frame.size() > capacity_) return;
  if (ring_.empty()) ring_.resize(capacity_);
  while (size_ + frame.size() > capacity_) dropOldest();
  const std::size_t tail = (head_ + size_) % capacity_;
  const std::size_t first = std::min(frame.size(), capacity_ - tail);
  std::copy_n(frame.begin(), first, ring_.begin() + static_cast<std::ptrdiff_t>(tail));
  std::copy(frame.begin() + static_cast<std::ptrdiff_t>(first), frame.end(), ring_.begin());
  size_ += frame.size();
}

void OwedPongs::dropOldest() {
  // Two bytes of header, the mask key if there is one, and the payload.
  const std::uint8_t second = byteAt(1);
  const std::size_t frameSize = 2 + ((second & 0x80) != 0 ? 4 : 0) + (second & 0x7F);
  head_ = (head_ + frameSize) % capacity_;
  size_ -= frameSize;
}

void OwedPongs::takeInto(Data& frames) {
  const std::size_t first = std::min(size_, capacity_ - head_);
  const auto begin = ring_.begin() + static_cast<std::ptrdiff_t>(head_);
  frames.insert(frames.end(), begin, begin + static_cast<std::ptrdiff_t>(first));
  frames.insert(frames.end(), ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(size_ - first));
  head_ = 0;
  size_ = 0;
}

void OwedPongs::clear() {
  ring_ = Data();
  head_ = 0;
  size_ = 0;
}

WSEngine::WSEngine(std::shared_ptr<Transport> transport, std::shared_ptr<CertificatePinning> certPinner,
                   std::shared_ptr<HeaderValidator> headerValidator, std::shared_ptr<HTTPHandler> httpHandler,
                   std::shared_ptr<Framer> framer, std::shared_ptr<CompressionHandler> compressionHandler)
    : transport_(std::move(transport)),
      framer_(framer ? std::move(framer) : std::make_shared<WSFramer>(false)),
      httpHandler_(httpHandler ? std::move(httpHandler) : std::make_shared<FoundationHTTPHandler>()),
      compressionHandler_(std::move(compressionHandler)),
      certPinner_(std::move(certPinner)),
      headerChecker_(headerValidator ? std::move(headerValidator) : std::make_shared<FoundationSecurity>(false)) {
  // Frames are plain until a server accepts compression.
  framer_->updateCompression(false);
}

void WSEngine::registerDelegate(std::weak_ptr<EngineDelegate> delegate) { delegate_.set(std::move(delegate)); }

void WSEngine::broadcast(WebSocketEvent event) {
  if (auto delegate = delegate_.get()) delegate->didReceive(std::move(event));
}

std::optional<Data> WSEngine::decompress(const Data& data, bool isFinal, WSError* error) {
  return compressionHandler_ ? compressionHandler_->decompress(data, isFinal, error) : std::nullopt;
}

void WSEngine::registerPieces() {
  std::call_once(registered_, [this] {
    auto self = weak_from_this();
    transport_->registerDelegate(self);
    framer_->registerDelegate(self);
    httpHandler_->registerDelegate(self);
    frameHandler_.setDelegate(self);
  });
}

void WSEngine::start(URLRequest request) {
  bool restart = false;
  {
    std::lock_guard lock(mutex_);
    if (tearingDown_ || closeRequested_) {
      // The last connection is still closing; this start follows its end.
      pendingRequest_ = std::move(request);
      return;
    }
    if (canSend_) return;
    if (isConnecting_) {
      // The attempt under way is dropped without a word and this one follows it.
      pendingRequest_ = std::move(request);
      restart = true;
    } else {
      request_ = request;
    }
  }
  if (restart) return stopSilently();
  registerPieces();
  if (!request.url) return broadcast(WebSocketEvent::error(TCPTransportError::invalidRequest()));
  std::uint64_t attempt;
  {
    std::lock_guard lock(mutex_);
    isConnecting_ = true;
    transportActive_ = true;
    closeWritten_ = false;
    compresses_ = false;
    pongWritesUnsent_ = 0;
    owedPongs_.clear();
    attempt = ++attempt_;
  }
  inputEnded_ = false;
  // Leftovers of an earlier connection must not run into this one.
  httpHandler_->reset();
  framer_->reset();
  framer_->updateCompression(false);
  framer_->flush([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->frameHandler_.reset();
  });
  // The server's answer is read whatever still waits for delivery, or the upgrade would time out.
  applyReadingPause(false);
  transport_->connect(*request.url, request.timeoutInterval, certPinner_);
  armHandshakeDeadline(request.timeoutInterval, attempt);
}

void WSEngine::armHandshakeDeadline(double timeout, std::uint64_t attempt) {
  // No time-out, or one too large to be a duration, waits as long as the transport does.
  if (!(timeout > 0) || timeout > 1e9) return;
  const auto delay =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout));
  auto& loop = platform::net::IoLoop::shared();
  loop.post([&loop, delay, weak = weak_from_this(), attempt] {
    loop.addTimer(delay, [weak, attempt] {
      if (auto self = weak.lock()) self->handshakeTimedOut(attempt);
    });
  });
}

void WSEngine::handshakeTimedOut(std::uint64_t attempt) {
  {
    std::lock_guard lock(mutex_);
    if (attempt != attempt_ || !isConnecting_ || tearingDown_) return;
  }
  handleError(
      NetworkError{NetworkError::Kind::timedOut, ETIMEDOUT, "the upgrade did not complete within the time-out"});
}

void WSEngine::stop(std::uint16_t closeCode) {
  enum class Action { nothing, close, abort } action = Action::nothing;
  {
    std::lock_guard lock(mutex_);
    if (canSend_ && !closeRequested_) {
      closeRequested_ = true;
      action = Action::close;
    } else if (isConnecting_ && !tearingDown_) {
      action = Action::abort;
    }
  }
  if (action == Action::abort) return forceStop();
  if (action == Action::nothing) return;
  Data payload(2);
  writeUint16(payload.data(), 0, closeCode);
  // Pings heard before the close are answered before it: one hold, so none is
  // owed in between and dropped behind the close frame.
  std::lock_guard writing(writeMutex_);
  sendOwedPongs();
  writeLocked(payload, FrameOpCode::connectionClose, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->forceStop();
  });
}

void WSEngine::leaveConnection() {
  isConnecting_ = false;
  canSend_ = false;
  didUpgrade_ = false;
}

void WSEngine::forceStop() {
  bool disconnect = false;
  {
    std::lock_guard lock(mutex_);
    leaveConnection();
    if (transportActive_ && !tearingDown_) {
      tearingDown_ = true;
      disconnect = true;
    }
  }
  if (disconnect) transport_->disconnect();
}

void WSEngine::stopSilently() {
  {
    std::lock_guard lock(mutex_);
    if (!transportActive_ || tearingDown_) return;
    silentTeardown_ = true;
  }
  forceStop();
}

void WSEngine::write(const std::string& string, WriteCompletion completion) {
  write(toData(string), FrameOpCode::textFrame, std::move(completion));
}

void WSEngine::write(Data data, FrameOpCode opcode, WriteCompletion completion) {
  writeFrom(data, opcode, std::move(completion));
}

// Framed on the caller's thread into the buffer of a frame already sent; the
// transport sends it at once when nothing is waiting before it.
void WSEngine::writeFrom(std::span<const std::uint8_t> bytes, FrameOpCode opcode, WriteCompletion completion) {
  std::lock_guard writing(writeMutex_);
  writeLocked(bytes, opcode, std::move(completion));
}

void WSEngine::writeLocked(std::span<const std::uint8_t> bytes, FrameOpCode opcode, WriteCompletion completion) {
  std::uint64_t attempt;
  bool compresses;
  {
    std::lock_guard lock(mutex_);
    if (!canSend_ || closeWritten_) return;
    if (opcode == FrameOpCode::connectionClose) closeWritten_ = true;
    attempt = attempt_;
    compresses = compresses_;
  }
  std::optional<Data> compressed;
  // Control frames are never compressed.
  if (compresses && (opcode == FrameOpCode::textFrame || opcode == FrameOpCode::binaryFrame)) {
    compressed = compressionHandler_->compress(bytes);
  }
  const auto payload = compressed ? std::span<const std::uint8_t>(*compressed) : bytes;
  if (writeHolds_ > 0) return holdFrame(opcode, payload, compressed.has_value(), std::move(completion), attempt);
  Data frame = frameShelf_->take();
  framer_->writeFrame(opcode, payload, compressed.has_value(), frame, 0);
  std::function<void(std::optional<Error>)> done;
  if (completion) done = [completion = std::move(completion)](std::optional<Error>) { completion(); };
  transport_->writeAndShelve(std::move(frame), std::move(done), frameShelf_);
}

void WSEngine::holdWrites() {
  std::lock_guard writing(writeMutex_);
  ++writeHolds_;
}

void WSEngine::releaseWrites() {
  std::lock_guard writing(writeMutex_);
  if (writeHolds_ > 0 && --writeHolds_ == 0) sendHeldFrames();
}

void WSEngine::setReadingPaused(bool paused) {
  std::lock_guard pausing(pauseMutex_);
  readingPaused_ = paused;
  if (pauseApplies_) transport_->setReadingPaused(paused);
}

void WSEngine::applyReadingPause(bool applies) {
  std::lock_guard pausing(pauseMutex_);
  pauseApplies_ = applies;
  transport_->setReadingPaused(applies && readingPaused_);
}

void WSEngine::holdFrame(FrameOpCode opcode, std::span<const std::uint8_t> payload, bool isCompressed,
                         WriteCompletion completion, std::uint64_t attempt) {
  // Frames of an ended connection never reach a later one.
  if (!heldFrames_.empty() && heldAttempt_ != attempt) {
    heldFrames_.clear();
    heldCompletions_.clear();
  }
  if (heldFrames_.empty()) {
    heldFrames_ = frameShelf_->take();
    heldFrames_.clear();
    heldAttempt_ = attempt;
    platform::net::IoLoop::shared().post([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->flushHeldFrames();
    });
  }
  framer_->writeFrame(opcode, payload, isCompressed, heldFrames_, heldFrames_.size());
  if (completion) heldCompletions_.push_back(std::move(completion));
}

void WSEngine::flushHeldFrames() {
  std::lock_guard writing(writeMutex_);
  sendHeldFrames();
}

void WSEngine::sendHeldFrames() {
  if (heldFrames_.empty()) return;
  Data frames = std::exchange(heldFrames_, {});
  auto completions = std::exchange(heldCompletions_, {});
  {
    std::lock_guard lock(mutex_);
    if (heldAttempt_ != attempt_) return;
  }
  std::function<void(std::optional<Error>)> done;
  if (!completions.empty()) {
    done = [completions = std::move(completions)](std::optional<Error>) {
      for (const auto& completion : completions) completion();
    };
  }
  transport_->writeAndShelve(std::move(frames), std::move(done), frameShelf_);
}

void WSEngine::afterPendingFrames(void (WSEngine::*step)()) {
  framer_->flush([weak = weak_from_this(), step] {
    if (auto self = weak.lock()) ((*self).*step)();
  });
}

void WSEngine::connectionChanged(ConnectionState state) {
  std::visit(
      [this](auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, ConnectionState::Connected>) {
          sendUpgrade();
        } else if constexpr (std::is_same_v<S, ConnectionState::Failed>) {
          // Bytes read before the failure are delivered first.
          framer_->flush([weak = weak_from_this(), error = s.error] {
            if (auto self = weak.lock()) self->handleError(error);
          });
        } else if constexpr (std::is_same_v<S, ConnectionState::Viability>) {
          broadcast(WebSocketEvent::viabilityChanged(s.isViable));
        } else if constexpr (std::is_same_v<S, ConnectionState::ShouldReconnect>) {
          broadcast(WebSocketEvent::reconnectSuggested(s.shouldReconnect));
        } else if constexpr (std::is_same_v<S, ConnectionState::Receive>) {
          received(std::move(s.data));
        } else if constexpr (std::is_same_v<S, ConnectionState::Cancelled>) {
          afterPendingFrames(&WSEngine::transportCancelled);
        } else if constexpr (std::is_same_v<S, ConnectionState::PeerClosed>) {
          afterPendingFrames(&WSEngine::peerClosed);
        }
      },
      state.value);
}

void WSEngine::sendUpgrade() {
  const std::string key = HTTPWSHeader::generateWebSocketKey();
  URLRequest request;
  {
    std::lock_guard lock(mutex_);
    secKeyValue_ = key;
    if (request_) request = *request_;
  }
  auto upgrade = HTTPWSHeader::createUpgrade(request, compressionHandler_ != nullptr, key);
  transport_->write(httpHandler_->convert(upgrade), nullptr);
}

void WSEngine::received(Data data) {
  bool upgraded;
  {
    std::lock_guard lock(mutex_);
    upgraded = didUpgrade_;
  }
  if (upgraded) return framer_->add(std::move(data));
  const long offset = httpHandler_->parse(data);
  {
    std::lock_guard lock(mutex_);
    upgraded = didUpgrade_;
  }
  // Frames the server sent right behind its 101 response.
  if (upgraded && offset >= 1 && static_cast<std::size_t>(offset) < data.size()) {
    data.erase(data.begin(), data.begin() + offset);
    framer_->add(std::move(data));
  }
}

void WSEngine::transportCancelled() {
  bool silent;
  std::optional<URLRequest> next;
  {
    std::lock_guard lock(mutex_);
    leaveConnection();
    transportActive_ = false;
    tearingDown_ = false;
    closeRequested_ = false;
    silent = std::exchange(silentTeardown_, false);
    next = std::exchange(pendingRequest_, std::nullopt);
  }
  if (!silent) broadcast(WebSocketEvent::cancelled());
  if (next) start(std::move(*next));
}

void WSEngine::peerClosed() {
  {
    std::lock_guard lock(mutex_);
    // The end of a close we started ourselves is not news.
    if (closeRequested_ || tearingDown_ || !transportActive_) return;
  }
  // Torn down before anyone hears of it, so a connect() made on the event is not
  // mistaken for a second connect on the old connection.
  stopSilently();
  broadcast(WebSocketEvent::peerClosed());
}

void WSEngine::didReceiveHTTP(HTTPEvent event) {
  {
    std::lock_guard lock(mutex_);
    // An answer to an attempt that already failed (its time ran out) is not news.
    if (!isConnecting_) return;
  }
  if (auto* failure = std::get_if<HTTPEvent::Failure>(&event.value)) return handleError(failure->error);
  const auto& headers = std::get<HTTPEvent::Success>(event.value).headers;
  std::string key;
  {
    std::lock_guard lock(mutex_);
    key = secKeyValue_;
  }
  if (auto error = headerChecker_->validate(headers, key)) return handleError(std::move(error));
  const bool offeredCompression = compressionHandler_ != nullptr;
  if (auto extension = HTTPWSHeader::unofferedExtension(headers, offeredCompression)) {
    return handleError(WSError{ErrorType::protocolError,
                               "the server accepted an extension that was not offered: " + *extension,
                               rawValue(CloseCode::protocolError)});
  }
  // What the server accepted counts, not what was offered; ready before the
  // first frame is read or written.
  const bool compresses = offeredCompression && HTTPWSHeader::acceptsCompression(headers);
  if (compresses) compressionHandler_->load(headers);
  framer_->updateCompression(compresses);
  std::optional<URL> url;
  {
    std::lock_guard lock(mutex_);
    isConnecting_ = false;
    didUpgrade_ = true;
    canSend_ = true;
    compresses_ = compresses;
    if (request_) url = request_->url;
  }
  if (url) {
    auto& jar = platform::net::CookieJar::shared();
    jar.setCookies(platform::net::CookieJar::cookies(headers, *url));
  }
  applyReadingPause(true);
  broadcast(WebSocketEvent::connected(headers));
}

void WSEngine::frameProcessed(FrameEvent event) {
  // Nothing read behind the error or the close frame that ended the connection counts.
  if (inputEnded_.load(std::memory_order_relaxed)) return;
  if (auto* frame = std::get_if<FrameEvent::FrameCase>(&event.value)) return frameHandler_.add(std::move(frame->frame));
  handleError(std::get<FrameEvent::ErrorCase>(event.value).error);
}

void WSEngine::didForm(FrameCollectorEvent event) {
  std::visit(
      [this](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, FrameCollectorEvent::Text>) {
          broadcast(WebSocketEvent::text(std::move(e.string)));
        } else if constexpr (std::is_same_v<E, FrameCollectorEvent::Binary>) {
          broadcast(WebSocketEvent::binary(std::move(e.data)));
        } else if constexpr (std::is_same_v<E, FrameCollectorEvent::Pong>) {
          broadcast(WebSocketEvent::pong(std::move(e.data)));
        } else if constexpr (std::is_same_v<E, FrameCollectorEvent::Ping>) {
          Data payload = e.data.value_or(Data{});
          broadcast(WebSocketEvent::ping(std::move(e.data)));
          if (respondToPingWithPong_) answerPing(std::move(payload));
        } else if constexpr (std::is_same_v<E, FrameCollectorEvent::Closed>) {
          // The peer sends nothing behind its close frame; whatever follows is not heard.
          inputEnded_ = true;
          bool answersOurClose;
          {
            std::lock_guard lock(mutex_);
            answersOurClose = closeRequested_;
          }
          // The server's answer to a close we started is not news: ours ends in `cancelled`.
          if (answersOurClose) return;
          stop(e.code);
          broadcast(WebSocketEvent::disconnected(e.reason, e.code));
        } else if constexpr (std::is_same_v<E, FrameCollectorEvent::ErrorCase>) {
          handleError(e.error);
        }
      },
      event.value);
}

void WSEngine::answerPing(Data payload) {
  // Asked outside the state lock, which is never held while calling out.
  const bool transportBacklogged = transport_->unsentBytes() > 0;
  std::lock_guard writing(writeMutex_);
  framer_->writeFrame(FrameOpCode::pong, payload, false, pongFrame_, 0);
  {
    std::lock_guard lock(mutex_);
    owedPongs_.add(pongFrame_);
    // An earlier pong still waits in the transport: the peer is not reading.
    if (pongWritesUnsent_ > 0 && transportBacklogged) return;
  }
  sendOwedPongs();
}

void WSEngine::sendOwedPongs() {
  Data frames = frameShelf_->take();
  frames.clear();
  std::uint64_t attempt;
  {
    std::lock_guard lock(mutex_);
    if (owedPongs_.empty()) return;
    owedPongs_.takeInto(frames);
    if (!canSend_ || closeWritten_) return;
    ++pongWritesUnsent_;
    attempt = attempt_;
  }
  auto sent = [weak = weak_from_this(), attempt](std::optional<Error>) {
    if (auto self = weak.lock()) self->pongsSent(attempt);
  };
  transport_->writeAndShelve(std::move(frames), std::move(sent), frameShelf_);
}

void WSEngine::pongsSent(std::uint64_t attempt) {
  {
    std::lock_guard lock(mutex_);
    // Pongs of an earlier connection, dropped as it ended.
    if (attempt != attempt_) return;
    if (pongWritesUnsent_ > 0) --pongWritesUnsent_;
    // Nothing is owed when a transport reports the send before its write returns:
    // the write mutex is held then, and pongs are owed only under it.
    if (pongWritesUnsent_ > 0 || owedPongs_.empty()) return;
  }
  std::lock_guard writing(writeMutex_);
  sendOwedPongs();
}

void WSEngine::handleError(std::optional<Error> error) {
  inputEnded_ = true;
  bool open;
  bool connecting;
  {
    std::lock_guard lock(mutex_);
    open = canSend_ && !closeRequested_;
    connecting = isConnecting_;
  }
  if (open) {
    const auto* wsError = error ? std::get_if<WSError>(&*error) : nullptr;
    stop(wsError ? wsError->code : rawValue(CloseCode::normal));
  } else if (connecting) {
    // Nothing was open, so nothing is closed: the transport just goes.
    stopSilently();
  }
  broadcast(WebSocketEvent::error(std::move(error)));
}

}  // namespace websocket
