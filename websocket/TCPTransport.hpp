#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "platform/net/io/TcpStream.hpp"
#include "websocket/LockedDelegate.hpp"
#include "websocket/Transport.hpp"

namespace websocket {

// TCP, with TLS for secure schemes, by default on the shared network thread.
// States and received bytes (at most 64 KiB at a time) are reported on the
// stream's thread. A connect made while a disconnected connection has not yet
// reported its `cancelled` starts once that is reported, so nothing of the new
// connection comes before the old one's end.
class TCPTransport : public Transport, public std::enable_shared_from_this<TCPTransport> {
public:
  TCPTransport() = default;
  // Connections made by another stream than the network thread's own.
  explicit TCPTransport(platform::net::ByteStream::Factory makeStream) : makeStream_(std::move(makeStream)) {}
  ~TCPTransport() override;

  void registerDelegate(std::weak_ptr<TransportEventClient> delegate) override;
  void connect(const URL& url, double timeout, std::shared_ptr<CertificatePinning> certificatePinning) override;
  // Takes over a server's accepted connection in place of connect(), on a
  // fresh transport; register the delegate first, reading starts at once.
  void adopt(int acceptedSocket);
  void disconnect() override;
  void write(Data data, std::function<void(std::optional<Error>)> completion) override;
  void writeAndShelve(Data data, std::function<void(std::optional<Error>)> completion,
                      const std::shared_ptr<platform::net::WriteBufferShelf>& shelf) override;
  bool usingTLS() const override;
  std::size_t unsentBytes() const override;
  void setReadingPaused(bool paused) override;

  // The TCP connect time-out for a request time-out: whole seconds, rounded up.
  static std::chrono::seconds connectionTimeout(double timeout);

  // For connections made after: how a connection that mostly receives takes
  // a burst (platform::net::StreamOptions::burstReadDelay).
  void setBurstReadDelay(std::chrono::microseconds delay);

private:
  // Each connect is one attempt; a connection's events name the attempt that made it.
  using Attempt = std::uint64_t;

  void report(ConnectionState state);
  void handle(Attempt attempt, platform::net::StreamEvent event);
  bool isCurrent(Attempt attempt) const;
  // Reports a disconnected attempt's end, then starts the connect waiting for it.
  void ended(Attempt attempt);
  // Under mutex_: a new attempt in place of the current one, which is dropped
  // without reporting an end.
  Attempt beginAttempt();
  // Runs `start` now, or, while an end is still to be reported, once it is.
  void startAfterOwedEnds(std::unique_lock<std::mutex>& lock, std::function<void()> start);

  platform::net::ByteStream::EventHandler eventHandler(Attempt attempt);
  std::shared_ptr<platform::net::ByteStream> newStream(const platform::net::StreamOptions& options, Attempt attempt);

  const platform::net::ByteStream::Factory makeStream_;
  LockedDelegate<TransportEventClient> delegate_;
  mutable std::mutex mutex_;
  std::shared_ptr<platform::net::ByteStream> connection_;
  bool isRunning_ = false;
  bool isTLS_ = false;
  Attempt lastAttempt_ = 0;
  Attempt current_ = 0;  // the attempt no disconnect() has ended yet; 0 for none
  // Disconnected attempts whose `cancelled` is still to be reported.
  std::set<Attempt> owedEnds_;
  std::function<void()> waitingStart_;  // the current attempt's, while ends are owed
  std::chrono::microseconds burstReadDelay_{0};
  bool readingPaused_ = false;  // also for the connections that follow
};

}  // namespace websocket
