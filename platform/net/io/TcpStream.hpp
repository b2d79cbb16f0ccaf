#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/io/ByteStream.hpp"
#include "platform/net/io/IoLoop.hpp"
#include "platform/net/http/NetworkError.hpp"
#include "platform/net/io/ServerTrust.hpp"

struct ssl_st;
struct addrinfo;
struct x509_store_ctx_st;

namespace platform::net {

// A TCP connection, optionally with TLS, served by the network thread.
// Events reach the handler on that thread, in order; after disconnect()
// the only event left is `cancelled`, which always comes asynchronously.
class TcpStream : public ByteStream, public std::enable_shared_from_this<TcpStream> {
public:
  static constexpr std::size_t maxReadSize = 64 * 1024;

  // How the stream reads; tests shorten the turn and let TLS read ahead.
  struct ReadTuning {
    // One turn of the network loop reads until one of these runs out, so that
    // one busy stream cannot starve the others. Mostly by bytes: a TLS read
    // gives one record, and a burst of small records must still be taken in
    // one go; the count of reads and the time bound a flood of tiny ones.
    // The time is the turn of a stream alone in a round of the loop; streams
    // ready together share it (IoLoop::turnShare()).
    std::size_t turnBytes = 16 * maxReadSize;
    int turnReads = 4096;
    std::chrono::nanoseconds turnTime = std::chrono::milliseconds(2);
    // OpenSSL pulls from the socket more than the record it decrypts.
    bool tlsReadAhead = false;
  };

  static std::shared_ptr<TcpStream> make(EventHandler handler);
  ~TcpStream() override;
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  // Before connect() or adopt().
  void tuneReading(const ReadTuning& tuning) { tuning_ = tuning; }
  void connect(StreamOptions options) override;
  // Takes over a connected, non-blocking socket (a listener's accepted
  // connection) in place of connect(): `connected` is the first event.
  void adopt(int socket);
  // Writes go out in call order. On a plain connection with nothing queued
  // the bytes are sent at once from the caller's thread; the rest waits for
  // the network thread. The completion runs on the network thread once the
  // bytes are handed to the system, or with the error that stopped them.
  // After disconnect() a write is dropped and its completion never runs.
  void write(std::vector<std::uint8_t> bytes, WriteCompletion completion) override;
  void writeAndShelve(std::vector<std::uint8_t> bytes, WriteCompletion completion,
                      const std::shared_ptr<WriteBufferShelf>& shelf) override;
  void disconnect() override;
  std::size_t queuedBytes() const override;
  void setReadingPaused(bool paused) override;

private:
  enum class State { idle, resolving, connecting, handshaking, open, failed, closed };
  struct PendingWrite {
    std::vector<std::uint8_t> bytes;
    std::size_t offset = 0;
    WriteCompletion completion;
    std::shared_ptr<WriteBufferShelf> shelf;  // takes the bytes back once they are sent

    std::size_t unsent() const { return bytes.size() - offset; }
  };

  explicit TcpStream(EventHandler handler) : handler_(std::move(handler)) {}

  void emit(StreamEvent event);
  void start();
  void resolved(std::shared_ptr<addrinfo> addresses, std::optional<NetworkError> error);
  void tryNextAddress();
  void onSocketEvent(std::uint32_t events);
  void finishTcpConnect();
  void startTls();
  void continueHandshake();
  void becomeOpen();
  // How a turn of reading ended: nothing came, all there was came, or a
  // bound of the turn cut it short with more to read.
  enum class ReadTurn { nothing, drained, cut };
  void readAvailable();
  // Reads what is there, up to the turn's bounds.
  ReadTurn readSome();
  // Decrypted or undecrypted bytes OpenSSL took from the socket and holds.
  bool tlsHoldsBytes() const;
  // Bytes OpenSSL holds or the socket has, ready to read now.
  bool moreToRead() const;
  void readHeldBytesLater();
  ReadTurn failReading(NetworkError error);
  // A read found data: in a burst, the next read waits a moment.
  void noteRead();
  void resumeReading();
  void applyReadingPause();
  // Reading goes on: not paused, or the peer is gone and what it left is read.
  bool mayRead() const { return reading_ && (!readingPaused_.load(std::memory_order_relaxed) || hungUp_); }
  void flushWrites();
  // Sends what it can of `bytes` right away; false when the network thread
  // must take over (nothing sent, part sent, or an error it will report).
  bool sendNow(PendingWrite& pending);
  void postFlush();
  void updateInterest();
  void fail(NetworkError error);
  void closeSocket();
  void teardown();
  std::optional<NetworkError> lastTlsError(const char* what);

  static int verifyCallback(x509_store_ctx_st* storeContext, void* arg);

  IoLoop& loop_ = IoLoop::shared();
  EventHandler handler_;
  StreamOptions options_;
  ReadTuning tuning_;
  State state_ = State::idle;  // network thread only
  int fd_ = -1;
  ssl_st* ssl_ = nullptr;
  std::shared_ptr<addrinfo> addresses_;
  addrinfo* nextAddress_ = nullptr;
  std::optional<NetworkError> lastConnectError_;
  std::optional<IoLoop::TimerId> timeout_;
  std::uint32_t interest_ = 0;
  bool reading_ = true;
  std::atomic<bool> readingPaused_{false};  // set by any thread, applied on the network thread
  bool hungUp_ = false;                     // the socket reported a hang-up or an error
  // Reads wait for the burst delay's timer.
  std::optional<IoLoop::TimerId> readPause_;
  std::chrono::steady_clock::time_point lastRead_{};
  bool heldBytesReadPosted_ = false;
  std::optional<NetworkError> verifyError_;
  std::unique_ptr<std::uint8_t[]> readBuffer_;

  mutable std::mutex mutex_;  // guards the members below
  std::deque<PendingWrite> writes_;
  std::size_t queuedBytes_ = 0;  // what writes_ still has to send
  int directFd_ = -1;            // the open plain socket other threads may send on
  bool flushPosted_ = false;
  bool connectCalled_ = false;
  std::optional<NetworkError> failure_;
  std::atomic<bool> disconnected_{false};
};

}  // namespace platform::net
