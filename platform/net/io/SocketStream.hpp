#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dispatch/Queue.hpp"
#include "platform/net/http/NetworkError.hpp"
#include "platform/net/io/ServerTrust.hpp"
#include "platform/net/io/TcpStream.hpp"

namespace platform::net {

// A byte stream over one TCP connection, with TLS when asked for (any version
// the system offers from 1.2 on; the peer's chain is left to the caller through
// peerTrust()), in the pull style: readiness comes as events on a serial queue,
// one event at a time, and the owner reads and writes then. Reads and writes
// never block, waitForSpace() does, for a bounded time. The connection itself
// is a TcpStream; this only buffers between it and the queue.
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
  void handle(StreamEvent event);  // network thread
  void scheduleRead();
  void deliverRead();
  void deliverOpen();
  void deliverFailure();
  void sent(std::size_t count);

  const std::string host_;
  const std::uint16_t port_;
  const bool useTLS_;
  std::shared_ptr<dispatch::Queue> queue_;
  Handler handler_;  // queue only

  mutable std::mutex mutex_;  // guards the fields below
  std::condition_variable spaceFreed_;
  std::shared_ptr<TcpStream> connection_;
  enum class State { idle, connecting, open, ended, closed } state_ = State::idle;
  std::deque<std::uint8_t> received_;  // not yet read
  bool readScheduled_ = false;
  bool endSeen_ = false;
  std::optional<NetworkError> error_;
  std::optional<ServerTrust> trust_;
  std::size_t unsent_ = 0;  // written, not yet handed to the system
};

}  // namespace platform::net
