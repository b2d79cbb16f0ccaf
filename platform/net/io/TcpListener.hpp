#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/http/NetworkError.hpp"

namespace platform::net {

// A listening TCP socket served by the network thread. Every accepted
// connection is handed over as a connected, non-blocking socket, which the
// handler then owns (a TcpStream adopts it).
class TcpListener : public std::enable_shared_from_this<TcpListener> {
public:
  using AcceptHandler = std::function<void(int socket)>;

  static std::shared_ptr<TcpListener> make(AcceptHandler handler);
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Binds to the numeric address (or a name that resolves locally) and port,
  // 0 for any free port, and starts accepting.
  std::optional<NetworkError> listen(const std::string& address, std::uint16_t port);
  // The bound port, 0 before listen().
  std::uint16_t port() const { return port_; }
  // No connection is accepted after this.
  void stop();

private:
  explicit TcpListener(AcceptHandler handler) : handler_(std::move(handler)) {}
  void acceptPending();

  AcceptHandler handler_;  // network thread only
  std::atomic<int> fd_{-1};
  std::atomic<std::uint16_t> port_{0};
};

}  // namespace platform::net
