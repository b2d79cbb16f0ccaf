#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/http/NetworkError.hpp"
#include "platform/net/io/ServerTrust.hpp"
#include "platform/net/io/WriteBufferShelf.hpp"

namespace platform::net {

struct StreamOptions {
  std::string host;
  std::uint16_t port = 0;
  bool useTLS = false;
  // Covers resolution, the TCP connect and the TLS handshake; zero waits forever.
  std::chrono::milliseconds connectTimeout{0};
  // Decides on the server's chain in place of the trust store; the host name
  // is not checked then either.
  std::function<bool(const ServerTrust&)> verifyTrust;
  // Runs on each new socket before it connects (buffer sizes, keep-alive, ...).
  std::function<void(int socket)> configureSocket;
  // For a connection that mostly receives: while reads keep finding data
  // less than twice this apart, the stream lets this much time pass after
  // each before it reads again, so a burst is taken in a few large reads, one
  // wake-up each, for at most this much more delay. A lone message is read at
  // once. Zero reads everything at once.
  std::chrono::microseconds burstReadDelay{0};
};

struct StreamEvent {
  enum class Kind { connected, received, peerClosed, failed, cancelled };
  Kind kind;
  std::vector<std::uint8_t> data;     // received
  std::optional<NetworkError> error;  // failed
};

// A connection to a server that carries bytes both ways, optionally over TLS.
// Events reach the handler in order, on the stream's own thread; after
// disconnect() the only event left is `cancelled`, which always comes
// asynchronously, also when the connection had already ended.
class ByteStream {
public:
  using EventHandler = std::function<void(StreamEvent)>;
  using WriteCompletion = std::function<void(std::optional<NetworkError>)>;
  // Makes a stream for a connection with these options that reports to the handler.
  using Factory = std::function<std::shared_ptr<ByteStream>(const StreamOptions&, EventHandler)>;

  // A write that finds this many bytes waiting behind the write being sent
  // fails the connection: a peer that stops reading must not make the
  // writer's memory grow without end. One write may be larger: its size is
  // the writer's choice.
  static constexpr std::size_t maxQueuedBytes = 16 * 1024 * 1024;
  static NetworkError backedUpError() {
    return {NetworkError::Kind::io, ENOBUFS,
            "the peer stopped reading: " + std::to_string(maxQueuedBytes) + " bytes or more wait to be sent"};
  }

  virtual ~ByteStream() = default;
  virtual void connect(StreamOptions options) = 0;
  // Writes go out in call order. The completion runs once the bytes are handed
  // to the system, or with the error that stopped them. After disconnect() a
  // write is dropped and its completion never runs.
  virtual void write(std::vector<std::uint8_t> bytes, WriteCompletion completion) = 0;
  // As write(); once the bytes are sent, a stream that can hands them to
  // `shelf` for the next write to reuse.
  virtual void writeAndShelve(std::vector<std::uint8_t> bytes, WriteCompletion completion,
                              const std::shared_ptr<WriteBufferShelf>& shelf) {
    (void)shelf;
    write(std::move(bytes), std::move(completion));
  }
  virtual void disconnect() = 0;
  // Bytes written that are not yet handed to the system.
  virtual std::size_t queuedBytes() const { return 0; }
  // While paused the stream takes nothing more from the peer, who is slowed by
  // TCP; what was read before is still reported. Any thread may ask.
  virtual void setReadingPaused(bool paused) { (void)paused; }
};

}  // namespace platform::net
