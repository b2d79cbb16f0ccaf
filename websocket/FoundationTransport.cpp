/*
 * Runs one connection at a time over a socket stream. connect opens a stream whose events reach
 * handle on the work queue and become ConnectionState reports to the delegate, while write runs on
 * the caller's thread and disconnect lets the stream go. A new connect replaces the stream, and
 * handle drops events of a stream that is no longer the current one. The mutex guards the shared
 * fields and is released before a stream is closed or the delegate is called, so a delegate may
 * call back into the transport.
 */
#include "websocket/FoundationTransport.hpp"

#include <cmath>

#include "websocket/HTTPWSHeader.hpp"

namespace websocket {

using platform::net::SocketStream;

std::shared_ptr<FoundationTransport> FoundationTransport::make(SocketConfiguration streamConfiguration,
                                                               std::chrono::milliseconds writeTimeout) {
  // The constructor is private, which rules out make_shared. A shared_ptr has to own the object,
  // because connect and disconnect take weak references from it.
  return std::shared_ptr<FoundationTransport>(new FoundationTransport(std::move(streamConfiguration), writeTimeout));
}

FoundationTransport::FoundationTransport(SocketConfiguration streamConfiguration,
                                         std::chrono::milliseconds writeTimeout)
    : onConnect_(std::move(streamConfiguration)),
      writeTimeout_(writeTimeout),
      workQueue_(platform::dispatch::Queue::makeSerial("com.talvik.websocket")) {}

FoundationTransport::~FoundationTransport() {
  // No lock is needed: the last owner is gone, so the weak references in queued callbacks can no
  // longer be turned into strong ones.
  if (stream_) stream_->close();
}

bool FoundationTransport::usingTLS() const {
  std::lock_guard lock(mutex_);
  return isTLS_;
}

void FoundationTransport::registerDelegate(std::weak_ptr<TransportEventClient> delegate) {
  delegate_.set(std::move(delegate));
}

void FoundationTransport::report(ConnectionState state) {
  if (auto delegate = delegate_.get()) delegate->connectionChanged(std::move(state));
}

bool FoundationTransport::isCurrent(const std::shared_ptr<SocketStream>& stream) {
  std::lock_guard lock(mutex_);
  return stream_ == stream;
}

void FoundationTransport::connect(const URL& url, double timeout,
                                  std::shared_ptr<CertificatePinning> certificatePinning) {
  auto parts = getParts(url);
  // The range is checked before the port is narrowed to 16 bits; otherwise 65536 would turn into
  // port 0.
  if (!parts || parts->port < 0 || parts->port > 65535) {
    {
      // Even a connect that never had a stream ends in `cancelled` once disconnected.
      std::lock_guard lock(mutex_);
      owesCancel_ = true;
    }
    return report(ConnectionState::failed(FoundationTransportError::invalidRequest()));
  }
  auto stream = SocketStream::make(parts->host, static_cast<std::uint16_t>(parts->port), parts->isTLS);
  std::shared_ptr<SocketStream> previous;
  {
    std::lock_guard lock(mutex_);
    certPinner_ = std::move(certificatePinning);
    isTLS_ = parts->isTLS;
    isOpen_ = false;
    refused_ = false;
    owesCancel_ = true;
    // From this swap on, events of the earlier stream fail isCurrent, so closing it below can't be
    // mistaken for the end of the new connection.
    previous = std::exchange(stream_, stream);
  }
  if (previous) previous->close();
  // The stream's handler holds weak references only. The transport owns the stream, so strong ones
  // would form a cycle that keeps both alive.
  std::weak_ptr<FoundationTransport> weak = weak_from_this();
  std::weak_ptr<SocketStream> weakStream = stream;
  stream->open(
      workQueue_,
      [weak, weakStream](SocketStream::Event event) {
        auto self = weak.lock();
        auto current = weakStream.lock();
        if (self && current) self->handle(current, event);
      },
      onConnect_);
  // A negative, infinite or NaN timeout means that no time-out is set. Others are capped at
  // 1,000,000 seconds, about eleven and a half days, before the conversion.
  if (!std::isfinite(timeout) || timeout < 0) return;
  workQueue_->asyncAfter(platform::dispatch::seconds(std::min(timeout, 1e6)), [weak, weakStream] {
    auto self = weak.lock();
    auto current = weakStream.lock();
    // The timer isn't cancelled when the connection changes, so one left from an earlier connect
    // finds its stream replaced here and stays silent.
    if (!self || !current || !self->isCurrent(current)) return;
    {
      std::lock_guard lock(self->mutex_);
      if (self->isOpen_ || self->refused_) return;
    }
    self->report(ConnectionState::failed(FoundationTransportError::timeout()));
  });
}

void FoundationTransport::handle(const std::shared_ptr<SocketStream>& stream, SocketStream::Event event) {
  if (!isCurrent(stream)) return;
  switch (event) {
    case SocketStream::Event::openCompleted: return opened(stream);
    case SocketStream::Event::hasBytesAvailable: return readChunk(stream);
    case SocketStream::Event::errorOccurred: {
      auto error = stream->error();
      return report(ConnectionState::failed(error ? std::optional<Error>(*error) : std::nullopt));
    }
    case SocketStream::Event::endEncountered: return ended(stream);
  }
}

// The peer's end is this connect's `cancelled`; a disconnect after it adds none,
// which would otherwise end the connection that follows.
void FoundationTransport::ended(const std::shared_ptr<SocketStream>& stream) {
  {
    std::lock_guard lock(mutex_);
    // Checked again under the lock that clears the flag. A connect may have replaced the stream
    // since handle looked, and clearing owesCancel_ then would swallow the `cancelled` of the new
    // connection.
    if (stream_ != stream) return;
    owesCancel_ = false;
  }
  report(ConnectionState::cancelled());
}

void FoundationTransport::opened(const std::shared_ptr<SocketStream>& stream) {
  std::shared_ptr<CertificatePinning> pinner;
  {
    std::lock_guard lock(mutex_);
    pinner = certPinner_;
  }
  auto trust = stream->peerTrust();
  std::optional<PinningState> verdict;
  if (trust && pinner) {
    pinner->evaluateTrust(*trust, stream->host(), [&verdict](PinningState state) { verdict = std::move(state); });
  } else if (trust) {
    // Without a pinner the system's trust store decides, as the platform's streams do.
    auto error = trust->evaluate(stream->host());
    verdict = error ? PinningState::failed(error) : PinningState::success();
  }
  if (verdict && verdict->kind == PinningState::Kind::failed) {
    {
      // The `cancelled` stays owed after a refusal, so a later disconnect still reports it.
      std::lock_guard lock(mutex_);
      refused_ = true;
    }
    stream->close();
    return report(ConnectionState::failed(verdict->error ? std::optional<Error>(*verdict->error) : std::nullopt));
  }
  {
    std::lock_guard lock(mutex_);
    isOpen_ = true;
  }
  report(ConnectionState::connected());
}

void FoundationTransport::readChunk(const std::shared_ptr<SocketStream>& stream) {
  std::uint8_t buffer[readSize];
  const long count = stream->read(buffer, sizeof buffer);
  // Nothing is reported for an empty or failed read; the end of the stream and its errors have
  // events of their own. One event reads at most readSize bytes, so 10,000 waiting bytes take at
  // least three reports.
  if (count < 1) return;
  report(ConnectionState::receive(Data(buffer, buffer + count)));
}

void FoundationTransport::write(Data data, std::function<void(std::optional<Error>)> completion) {
  std::shared_ptr<SocketStream> stream;
  {
    std::lock_guard lock(mutex_);
    // The copy keeps the stream alive through the loop, which runs without the lock while another
    // thread may disconnect.
    stream = stream_;
  }
  // Runs the completion on the caller's thread before write returns, so capturing it by reference
  // is enough. Empty data completes without error as long as there is a stream.
  auto finish = [&completion](std::optional<Error> error) {
    if (completion) completion(std::move(error));
  };
  if (!stream) return finish(FoundationTransportError::invalidOutputStream());
  // One deadline covers the whole write instead of restarting with each step. It is looked at only
  // when the socket has no space, so bytes that keep moving are not cut off.
  const auto deadline = std::chrono::steady_clock::now() + writeTimeout_;
  std::size_t written = 0;
  while (written < data.size()) {
    const long step = stream->write(data.data() + written, data.size() - written);
    if (step < 0) return finish(FoundationTransportError::invalidOutputStream());
    if (step > 0) {
      written += static_cast<std::size_t>(step);
      continue;
    }
    // No space: wait for the socket instead of trying again at once.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return finish(FoundationTransportError::timeout());
    // Waits in slices of at most 100 ms and tries again after each. With 250 ms left and a socket
    // that stays full, the waits are roughly 100, 100 and 50 ms.
    stream->waitForSpace(std::min(left, std::chrono::milliseconds(100)));
  }
  finish(std::nullopt);
}

void FoundationTransport::disconnect() {
  std::shared_ptr<SocketStream> stream;
  bool owesCancel;
  {
    std::lock_guard lock(mutex_);
    stream = std::exchange(stream_, nullptr);
    // Taking the flag under the lock means that of two disconnects at once only one reports.
    owesCancel = std::exchange(owesCancel_, false);
    isOpen_ = false;
  }
  if (stream) stream->close();
  // An engine waits for this to know the connection is gone, as with every transport.
  if (!owesCancel) return;
  // The weak capture lets the transport be destroyed first, in which case this `cancelled` is
  // dropped.
  workQueue_->async([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->report(ConnectionState::cancelled());
  });
}

}  // namespace websocket
