#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/Queue.hpp"
#include "platform/net/io/SocketStream.hpp"
#include "websocket/LockedDelegate.hpp"
#include "websocket/Transport.hpp"

namespace websocket {

// A transport over a socket stream with readiness events on a serial work
// queue, for callers that set socket options of their own before it
// connects. Writes run on the caller's thread and wait, for a bounded time,
// when the socket has no space.
class FoundationTransport : public Transport, public std::enable_shared_from_this<FoundationTransport> {
public:
  using SocketConfiguration = std::function<void(int socket)>;
  static constexpr std::size_t readSize = 4096;
  static constexpr std::chrono::milliseconds defaultWriteTimeout{30'000};

  static std::shared_ptr<FoundationTransport> make(SocketConfiguration streamConfiguration,
                                                   std::chrono::milliseconds writeTimeout = defaultWriteTimeout);
  ~FoundationTransport() override;

  bool usingTLS() const override;
  void connect(const URL& url, double timeout, std::shared_ptr<CertificatePinning> certificatePinning) override;
  // Reports the last connect's `cancelled` from the work queue, unless the
  // peer's end or an earlier disconnect already did; a later write completes
  // with invalidOutputStream.
  void disconnect() override;
  void registerDelegate(std::weak_ptr<TransportEventClient> delegate) override;
  void write(Data data, std::function<void(std::optional<Error>)> completion) override;

private:
  FoundationTransport(SocketConfiguration streamConfiguration, std::chrono::milliseconds writeTimeout);
  void handle(const std::shared_ptr<platform::net::SocketStream>& stream, platform::net::SocketStream::Event event);
  void opened(const std::shared_ptr<platform::net::SocketStream>& stream);
  void ended(const std::shared_ptr<platform::net::SocketStream>& stream);
  void readChunk(const std::shared_ptr<platform::net::SocketStream>& stream);
  void report(ConnectionState state);
  bool isCurrent(const std::shared_ptr<platform::net::SocketStream>& stream);

  const SocketConfiguration onConnect_;
  const std::chrono::milliseconds writeTimeout_;
  std::shared_ptr<platform::dispatch::Queue> workQueue_;

  LockedDelegate<TransportEventClient> delegate_;
  mutable std::mutex mutex_;  // guards the fields below
  std::shared_ptr<platform::net::SocketStream> stream_;
  std::shared_ptr<CertificatePinning> certPinner_;
  bool isOpen_ = false;
  bool isTLS_ = false;
  bool refused_ = false;     // the pinner said no: the time-out has nothing more to add
  bool owesCancel_ = false;  // the last connect has not yet reported `cancelled`
};

}  // namespace websocket
