#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dispatch/Queue.hpp"
#include "platform/net/NetworkError.hpp"
#include "platform/net/ServerTrust.hpp"

struct ssl_st;

namespace platform::net {

// A byte stream over one TCP socket, with TLS when asked for (any version the
// system offers from 1.2 on; the peer's chain is left to the caller through
// peerTrust()). Readiness comes as events on a serial queue, one event at a
// time; reads and writes never block, waitForSpace() does, for a bounded time.
class SocketStream : public std::enable_shared_from_this<SocketStream> {
public:
  enum class Event { openCompleted, hasBytesAvailable, errorOccurred, endEncountered };
  using Handler = std::function<void(Event)>;
  // Runs on the new socket before it connects (buffer sizes, keep-alive, ...).
  using SocketOptions = std::function<void(int socket)>;

  static std::shared_ptr<SocketStream> make(std::string host, std::uint16_t port, bool useTLS);
  ~SocketStream();
  SocketStream(const SocketStream&) = delete;
  SocketStream& operator=(const SocketStream&) = delete;

  void open(std::shared_ptr<dispatch::Queue> queue, Handler handler, SocketOptions options = nullptr);
  // Bytes read (at most `capacity`); 0 when nothing is there now; the end and
  // errors are reported as events once the current event's handler returns.
  long read(std::uint8_t* buffer, std::size_t capacity);
  // Bytes taken (maybe fewer than asked); 0 when there is no space now; -1 on an error.
  long write(const std::uint8_t* bytes, std::size_t length);
  // Waits until a write can make progress; false when `timeout` passed first or the stream is closed.
  bool waitForSpace(std::chrono::milliseconds timeout);
  // No event follows.
  void close();

  std::optional<NetworkError> error() const;
  std::optional<ServerTrust> peerTrust() const;
  const std::string& host() const { return host_; }

private:
  SocketStream(std::string host, std::uint16_t port, bool useTLS);
  void start(SocketOptions options);
  void armFor(std::uint32_t events);
  void ready();
  void continueHandshake();
  void deliver(Event event);
  void fail(NetworkError error);

  const std::string host_;
  const std::uint16_t port_;
  const bool useTLS_;
  std::shared_ptr<dispatch::Queue> queue_;
  Handler handler_;  // queue only

  mutable std::mutex mutex_;  // guards the fields below
  int fd_ = -1;
  ssl_st* ssl_ = nullptr;
  enum class State { idle, connecting, handshaking, open, ended, closed } state_ = State::idle;
  std::optional<NetworkError> error_;
  bool endSeen_ = false;
};

}  // namespace platform::net
