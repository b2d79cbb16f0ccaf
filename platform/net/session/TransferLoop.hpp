#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/net/io/IoLoop.hpp"
#include "platform/net/http/NetworkError.hpp"

namespace platform::net {

class CurlHandle;
class CurlTransfer;

// The one libcurl multi handle, driven by the network loop: libcurl's sockets
// are watched there and its time-out is one of the loop's timers. Transfers
// are added and cancelled from any thread; everything else about them happens
// on the loop's serving thread. Finished easy handles keep their settings for
// the next transfer, and the multi handle keeps the connections for reuse.
// It lives as long as the process: once the loop stops serving in the exit
// step, transfers added after that never start.
class TransferLoop {
public:
  static TransferLoop& shared();
  TransferLoop(const TransferLoop&) = delete;
  TransferLoop& operator=(const TransferLoop&) = delete;

  // Both act at once on the serving thread or while the loop only waits for
  // sockets, else with one post to it.
  void add(std::shared_ptr<CurlTransfer> transfer);
  void cancel(std::shared_ptr<CurlTransfer> transfer);
  bool isLoopThread() const { return loop_.isLoopThread(); }

private:
  using Clock = std::chrono::steady_clock;
  struct Running {
    std::shared_ptr<CurlTransfer> transfer;
    std::unique_ptr<CurlHandle> handle;
  };

  TransferLoop();
  void start(const std::shared_ptr<CurlTransfer>& transfer);
  void stop(const std::shared_ptr<CurlTransfer>& transfer);
  // Lets libcurl act on a socket (or on its time-out), then hands over what finished.
  void act(int socket, int events);
  void readFinished();
  // Takes a transfer off the multi handle; it then reports its outcome.
  Running detach(void* easy);
  void failAndRecycle(void* easy, NetworkError error);
  void recycle(std::unique_ptr<CurlHandle> handle);
  std::unique_ptr<CurlHandle> spareHandle();

  void trackSockets(CurlHandle& handle);
  void watchSocket(int socket, int what);
  void onSocketEvent(int socket, std::uint32_t events);
  void closeSocket(int socket);
  void setCurlTimer(long milliseconds);
  void runImmediateTimeout();
  void checkIdleBy(Clock::time_point deadline);
  void expireIdle();

  static int onSocket(void* easy, int socket, int what, void* self, void* socketData);
  static int onTimer(void* multi, long milliseconds, void* self);
  static int onOpenSocket(void* self, int purpose, void* address);
  static int onCloseSocket(void* self, int socket);

  // A socket libcurl watches. The connections it opens itself stay in epoll
  // while they wait in its pool, so a request on a kept connection changes
  // nothing there; one that stirs while it waits is taken out until libcurl
  // wants it again.
  struct Socket {
    std::uint32_t interest = 0;  // what epoll waits for; 0: not in epoll
    bool wanted = false;         // libcurl waits for it
    bool kept = false;           // opened here: closed through onCloseSocket
  };

  IoLoop& loop_;
  void* multi_ = nullptr;
  // The serving thread only.
  std::unordered_map<void*, Running> running_;
  std::vector<std::unique_ptr<CurlHandle>> spareHandles_;
  std::unordered_map<int, Socket> sockets_;
  std::optional<IoLoop::TimerId> curlTimer_;
  bool curlTimerImmediate_ = false;
  std::optional<IoLoop::TimerId> idleTimer_;
  Clock::time_point idleCheck_{};
};

}  // namespace platform::net
