/*
 * Runs one byte stream at a time and turns its events into connection states for the delegate.
 * Every connect or adopt takes a new attempt number, which the stream's event handler carries, so
 * events of a replaced stream can be told apart and dropped. disconnect moves the current number
 * into owedEnds_; ended later reports its `cancelled` and then starts a connect that had to wait.
 * mutex_ guards the connection, the attempt numbers and the waiting start, and is released before
 * the delegate is called.
 */
#include "websocket/TCPTransport.hpp"

#include <cmath>
#include <utility>

#include "platform/net/io/IoLoop.hpp"
#include "websocket/HTTPWSHeader.hpp"

namespace websocket {

using platform::net::StreamEvent;

TCPTransport::~TCPTransport() {
  std::shared_ptr<platform::net::ByteStream> connection;
  {
    std::lock_guard lock(mutex_);
    connection = std::move(connection_);
  }
  if (connection) connection->disconnect();
}

void TCPTransport::registerDelegate(std::weak_ptr<TransportEventClient> delegate) {
  delegate_.set(std::move(delegate));
}

bool TCPTransport::usingTLS() const {
  std::lock_guard lock(mutex_);
  return isTLS_;
}

// Rounding up keeps a short time-out from becoming zero: 0.2 gives 1 second and 2.5 gives 3. The
// limits connect puts on the value keep the cast in range.
std::chrono::seconds TCPTransport::connectionTimeout(double timeout) {
  return std::chrono::seconds(static_cast<long long>(std::ceil(timeout)));
}

void TCPTransport::report(ConnectionState state) {
  if (auto delegate = delegate_.get()) delegate->connectionChanged(std::move(state));
}

platform::net::ByteStream::EventHandler TCPTransport::eventHandler(Attempt attempt) {
  // The handler holds the transport weakly, because the transport owns the stream that holds the
  // handler.
  return [weak = weak_from_this(), attempt](StreamEvent event) {
    if (auto self = weak.lock()) self->handle(attempt, std::move(event));
  };
}

std::shared_ptr<platform::net::ByteStream> TCPTransport::newStream(const platform::net::StreamOptions& options,
                                                                   Attempt attempt) {
  auto stream = makeStream_
                    ? makeStream_(options, eventHandler(attempt))
                    : std::shared_ptr<platform::net::ByteStream>(platform::net::TcpStream::make(eventHandler(attempt)));
  // Applied before the stream connects, so a pause set earlier also covers its first bytes. The
  // caller holds mutex_.
  if (readingPaused_) stream->setReadingPaused(true);
  return stream;
}

TCPTransport::Attempt TCPTransport::beginAttempt() {
  connection_.reset();
  waitingStart_ = nullptr;
  // Counting starts at 1, which leaves 0 free to mean that no attempt is current.
  current_ = ++lastAttempt_;
  return current_;
}

bool TCPTransport::isCurrent(Attempt attempt) const {
  std::lock_guard lock(mutex_);
  return attempt == current_;
}

// The check and the parking happen under the caller's lock. If the lock were released between
// them, ended could clear the last owed end in the gap and the parked start would never run.
void TCPTransport::startAfterOwedEnds(std::unique_lock<std::mutex>& lock, std::function<void()> start) {
  if (!owedEnds_.empty()) {
    waitingStart_ = std::move(start);
    return;
  }
  lock.unlock();
  start();
}

void TCPTransport::connect(const URL& url, double timeout, std::shared_ptr<CertificatePinning> certificatePinning) {
  auto parts = getParts(url);
  const bool usable =
      parts && parts->port >= 0 && parts->port <= 65535 && std::isfinite(timeout) && timeout >= 0 && timeout < 1e9;
  std::unique_lock lock(mutex_);
  // Begun even for an unusable request: the former connection is replaced all the same, and a
  // later disconnect has an attempt to end with `cancelled`.
  const Attempt attempt = beginAttempt();
  if (!usable) {
    return startAfterOwedEnds(lock, [weak = weak_from_this(), attempt] {
      // Reported from the network thread like every other state.
      platform::net::IoLoop::shared().post([weak, attempt] {
        auto self = weak.lock();
        if (self && self->isCurrent(attempt)) {
          self->report(ConnectionState::failed(TCPTransportError::invalidRequest()));
        }
      });
    });
  }
  isTLS_ = parts->isTLS;
  platform::net::StreamOptions options;
  options.host = parts->host;
  options.port = static_cast<std::uint16_t>(parts->port);
  options.useTLS = parts->isTLS;
  options.connectTimeout = connectionTimeout(timeout);
  options.burstReadDelay = burstReadDelay_;
  if (certificatePinning) {
    options.verifyTrust = [pinner = certificatePinning, host = parts->host](const SecTrust& trust) {
      // Read as soon as evaluateTrust returns, so the pinner has to call back before that; without
      // an answer the trust is refused.
      bool accepted = false;
      pinner->evaluateTrust(trust, host,
                            [&accepted](PinningState state) { accepted = state.kind == PinningState::Kind::success; });
      return accepted;
    };
  }
  auto stream = newStream(options, attempt);
  connection_ = stream;
  isRunning_ = true;
  // The closure shares ownership of the stream and carries its options, since it may run only
  // after older attempts have ended. A disconnect before then discards it.
  startAfterOwedEnds(lock, [stream, options = std::move(options)]() mutable { stream->connect(std::move(options)); });
}

void TCPTransport::setBurstReadDelay(std::chrono::microseconds delay) {
  std::lock_guard lock(mutex_);
  burstReadDelay_ = delay;
}

void TCPTransport::adopt(int acceptedSocket) {
  std::lock_guard lock(mutex_);
  const Attempt attempt = beginAttempt();
  isTLS_ = false;
  auto stream = platform::net::TcpStream::make(eventHandler(attempt));
  if (readingPaused_) stream->setReadingPaused(true);
  // Set before reading starts, so a write made in answer to the first bytes finds the stream.
  connection_ = stream;
  isRunning_ = true;
  stream->adopt(acceptedSocket);
}

void TCPTransport::handle(Attempt attempt, StreamEvent event) {
  // Handled ahead of the isCurrent test, because disconnect has already reset current_ and an
  // ending attempt would fail it.
  if (event.kind == StreamEvent::Kind::cancelled) return ended(attempt);
  // A replaced connection says nothing more.
  if (!isCurrent(attempt)) return;
  switch (event.kind) {
    case StreamEvent::Kind::connected: return report(ConnectionState::connected());
    case StreamEvent::Kind::received: return report(ConnectionState::receive(std::move(event.data)));
    case StreamEvent::Kind::failed:
      return report(ConnectionState::failed(event.error ? std::optional<Error>(*event.error) : std::nullopt));
    case StreamEvent::Kind::peerClosed: {
      // With no delegate left to react to the peer's end, the transport closes its side itself.
      if (!delegate_.get()) return disconnect();
      return report(ConnectionState::peerClosed());
    }
    case StreamEvent::Kind::cancelled: return;
  }
}

void TCPTransport::ended(Attempt attempt) {
  {
    std::lock_guard lock(mutex_);
    // An attempt that was replaced rather than disconnected is not in the set, so its end goes
    // unreported.
    if (!owedEnds_.contains(attempt)) return;
  }
  // Reported while the attempt is still owed. A connect made from within this call, or on another
  // thread meanwhile, is therefore parked in waitingStart_ and started below, after the
  // `cancelled`.
  report(ConnectionState::cancelled());
  std::function<void()> start;
  {
    std::lock_guard lock(mutex_);
    owedEnds_.erase(attempt);
    // A waiting start needs all the ends: with attempts 1 and 2 owed, attempt 3 starts only after
    // both are reported.
    if (owedEnds_.empty()) start = std::exchange(waitingStart_, nullptr);
  }
  if (start) start();
}

void TCPTransport::disconnect() {
  std::shared_ptr<platform::net::ByteStream> connection;
  Attempt ending = 0;
  {
    std::lock_guard lock(mutex_);
    isRunning_ = false;
    connection = std::exchange(connection_, nullptr);
    // A connection still waiting to start ends unstarted, in `cancelled` all the same.
    waitingStart_ = nullptr;
    // With current_ at 0, further events of this stream other than its `cancelled` are dropped in
    // handle.
    ending = std::exchange(current_, 0);
    // A second disconnect owes no second `cancelled`.
    if (ending != 0) owedEnds_.insert(ending);
  }
  // Here the stream's own cancelled event leads to ended, so nothing is posted.
  if (connection) return connection->disconnect();
  // A connect that never got a connection (an unusable URL) still ends in `cancelled`.
  if (ending != 0) {
    platform::net::IoLoop::shared().post([weak = weak_from_this(), ending] {
      if (auto self = weak.lock()) self->ended(ending);
    });
  }
}

std::size_t TCPTransport::unsentBytes() const {
  std::shared_ptr<platform::net::ByteStream> connection;
  {
    std::lock_guard lock(mutex_);
    // The copy keeps the stream alive for the call below even if disconnect drops it meanwhile,
    // and lets that call run without the lock.
    connection = connection_;
  }
  return connection ? connection->queuedBytes() : 0;
}

void TCPTransport::setReadingPaused(bool paused) {
  std::shared_ptr<platform::net::ByteStream> connection;
  {
    std::lock_guard lock(mutex_);
    readingPaused_ = paused;
    connection = connection_;
  }
  if (connection) connection->setReadingPaused(paused);
}

void TCPTransport::write(Data data, std::function<void(std::optional<Error>)> completion) {
  writeAndShelve(std::move(data), std::move(completion), nullptr);
}

void TCPTransport::writeAndShelve(Data data, std::function<void(std::optional<Error>)> completion,
                                  const std::shared_ptr<platform::net::WriteBufferShelf>& shelf) {
  std::shared_ptr<platform::net::ByteStream> connection;
  {
    std::lock_guard lock(mutex_);
    connection = connection_;
  }
  // Without a connection the data is dropped and the completion is not called.
  if (!connection) return;
  platform::net::ByteStream::WriteCompletion done;
  // Most writes want no word back; they cost no wrapper.
  if (completion) {
    done = [completion = std::move(completion)](std::optional<NetworkError> error) {
      completion(error ? std::optional<Error>(*error) : std::nullopt);
    };
  }
  connection->writeAndShelve(std::move(data), std::move(done), shelf);
}

}  // namespace websocket
