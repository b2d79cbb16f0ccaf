#include "websocket/TCPTransport.hpp"

#include <cmath>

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

std::chrono::seconds TCPTransport::connectionTimeout(double timeout) {
  return std::chrono::seconds(static_cast<long long>(std::ceil(timeout)));
}

void TCPTransport::report(ConnectionState state) {
  if (auto delegate = delegate_.get()) delegate->connectionChanged(std::move(state));
}

platform::net::ByteStream::EventHandler TCPTransport::eventHandler() {
  return [weak = weak_from_this()](StreamEvent event) {
    if (auto self = weak.lock()) self->handle(std::move(event));
  };
}

std::shared_ptr<platform::net::ByteStream> TCPTransport::newStream(const platform::net::StreamOptions& options) {
  if (makeStream_) return makeStream_(options, eventHandler());
  return platform::net::TcpStream::make(eventHandler());
}

void TCPTransport::connect(const URL& url, double timeout, std::shared_ptr<CertificatePinning> certificatePinning) {
  auto parts = getParts(url);
  const bool usable =
      parts && parts->port >= 0 && parts->port <= 65535 && std::isfinite(timeout) && timeout >= 0 && timeout < 1e9;
  std::lock_guard lock(mutex_);
  awaitingCancel_ = true;
  if (!usable) {
    // Reported from the network thread like every other state.
    platform::net::IoLoop::shared().post([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->report(ConnectionState::failed(TCPTransportError::invalidRequest()));
    });
    return;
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
      bool accepted = false;
      pinner->evaluateTrust(trust, host,
                            [&accepted](PinningState state) { accepted = state.kind == PinningState::Kind::success; });
      return accepted;
    };
  }
  connection_ = newStream(options);
  isRunning_ = true;
  connection_->connect(std::move(options));
}

void TCPTransport::setBurstReadDelay(std::chrono::microseconds delay) {
  std::lock_guard lock(mutex_);
  burstReadDelay_ = delay;
}

void TCPTransport::adopt(int acceptedSocket) {
  std::lock_guard lock(mutex_);
  awaitingCancel_ = true;
  isTLS_ = false;
  auto stream = platform::net::TcpStream::make(eventHandler());
  connection_ = stream;
  isRunning_ = true;
  stream->adopt(acceptedSocket);
}

void TCPTransport::handle(StreamEvent event) {
  switch (event.kind) {
    case StreamEvent::Kind::connected: return report(ConnectionState::connected());
    case StreamEvent::Kind::received: return report(ConnectionState::receive(std::move(event.data)));
    case StreamEvent::Kind::failed:
      return report(ConnectionState::failed(event.error ? std::optional<Error>(*event.error) : std::nullopt));
    case StreamEvent::Kind::peerClosed: {
      if (!delegate_.get()) return disconnect();
      return report(ConnectionState::peerClosed());
    }
    case StreamEvent::Kind::cancelled: return report(ConnectionState::cancelled());
  }
}

void TCPTransport::disconnect() {
  std::shared_ptr<platform::net::ByteStream> connection;
  bool reportCancel = false;
  {
    std::lock_guard lock(mutex_);
    isRunning_ = false;
    connection = std::move(connection_);
    connection_.reset();
    // A connect that never got a connection (an unusable URL) still ends in `cancelled`;
    // a connection reports its own, so a second disconnect owes none.
    reportCancel = !connection && awaitingCancel_;
    awaitingCancel_ = false;
  }
  if (connection) return connection->disconnect();
  if (reportCancel) {
    platform::net::IoLoop::shared().post([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->report(ConnectionState::cancelled());
    });
  }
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
