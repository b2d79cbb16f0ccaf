#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "platform/net/io/TcpStream.hpp"
#include "websocket/LockedDelegate.hpp"
#include "websocket/Transport.hpp"

namespace websocket {

// TCP, with TLS for secure schemes, by default on the shared network thread.
// States and received bytes (at most 64 KiB at a time) are reported on the
// stream's thread.
class TCPTransport : public Transport, public std::enable_shared_from_this<TCPTransport> {
public:
  TCPTransport() = default;
  // Connections made by another stream than the network thread's own.
  explicit TCPTransport(platform::net::ByteStream::Factory makeStream) : makeStream_(std::move(makeStream)) {}
  ~TCPTransport() override;

  void registerDelegate(std::weak_ptr<TransportEventClient> delegate) override;
  void connect(const URL& url, double timeout, std::shared_ptr<CertificatePinning> certificatePinning) override;
  // Takes over a server's accepted connection in place of connect(); register
  // the delegate first, reading starts at once.
  void adopt(int acceptedSocket);
  void disconnect() override;
  void write(Data data, std::function<void(std::optional<Error>)> completion) override;
  void writeAndShelve(Data data, std::function<void(std::optional<Error>)> completion,
                      const std::shared_ptr<platform::net::WriteBufferShelf>& shelf) override;
  bool usingTLS() const override;

  // The TCP connect time-out for a request time-out: whole seconds, rounded up.
  static std::chrono::seconds connectionTimeout(double timeout);

  // For connections made after: how a connection that mostly receives takes
  // a burst (platform::net::StreamOptions::burstReadDelay).
  void setBurstReadDelay(std::chrono::microseconds delay);

private:
  void report(ConnectionState state);
  void handle(platform::net::StreamEvent event);

  platform::net::ByteStream::EventHandler eventHandler();
  std::shared_ptr<platform::net::ByteStream> newStream(const platform::net::StreamOptions& options);

  const platform::net::ByteStream::Factory makeStream_;
  LockedDelegate<TransportEventClient> delegate_;
  mutable std::mutex mutex_;
  std::shared_ptr<platform::net::ByteStream> connection_;
  bool isRunning_ = false;
  bool isTLS_ = false;
  bool awaitingCancel_ = false;  // connect() was called and no disconnect() has followed yet
  std::chrono::microseconds burstReadDelay_{0};
};

}  // namespace websocket
