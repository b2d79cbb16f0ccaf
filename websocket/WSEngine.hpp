#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "websocket/CompressionHandler.hpp"
#include "websocket/Engine.hpp"
#include "websocket/FrameCollector.hpp"
#include "websocket/Framer.hpp"
#include "websocket/HTTPHandler.hpp"
#include "websocket/HeaderValidator.hpp"
#include "websocket/LockedDelegate.hpp"
#include "websocket/Transport.hpp"

namespace websocket {

// Runs one connection at a time over exchangeable pieces: transport, upgrade
// handshake, framer and message collector. The upgrade must be done within the
// request's time-out, else it fails as timed out. Whatever way a connection
// ends, the engine stops its transport and returns to idle, so connect() works
// again; a start while an attempt is pending replaces that attempt.
// Framed pongs waiting to be sent, oldest first, in one buffer of `capacity`
// bytes: a pong that does not fit drops the oldest until it does, so what they
// hold is the buffer and nothing per pong.
class OwedPongs {
public:
  explicit OwedPongs(std::size_t capacity) : capacity_(capacity) {}
  // A control frame: its payload is shorter than 126 bytes.
  void add(std::span<const std::uint8_t> frame);
  bool empty() const { return size_ == 0; }
  // Appends the pongs to `frames` and owes none.
  void takeInto(Data& frames);
  // Owes none and lets go of the buffer.
  void clear();

private:
  std::uint8_t byteAt(std::size_t offset) const { return ring_[(head_ + offset) % capacity_]; }
  void dropOldest();

  std::size_t capacity_;
  Data ring_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

class WSEngine : public Engine,
                 public TransportEventClient,
                 public HTTPHandlerDelegate,
                 public FramerEventClient,
                 public FrameCollectorDelegate,
                 public std::enable_shared_from_this<WSEngine> {
public:
  // What the pongs owed to a peer that does not read may take.
  static constexpr std::size_t maxOwedPongBytes = 64 * 1024;

  // Null pieces are replaced by the standard ones (the header validator is a
  // FoundationSecurity that does not allow self-signed certificates).
  explicit WSEngine(std::shared_ptr<Transport> transport, std::shared_ptr<CertificatePinning> certPinner = nullptr,
                    std::shared_ptr<HeaderValidator> headerValidator = nullptr,
                    std::shared_ptr<HTTPHandler> httpHandler = nullptr, std::shared_ptr<Framer> framer = nullptr,
                    std::shared_ptr<CompressionHandler> compressionHandler = nullptr);

  bool respondToPingWithPong() const { return respondToPingWithPong_; }
  void setRespondToPingWithPong(bool respond) { respondToPingWithPong_ = respond; }

  void registerDelegate(std::weak_ptr<EngineDelegate> delegate) override;
  void start(URLRequest request) override;
  void stop(std::uint16_t closeCode) override;
  void forceStop() override;
  void write(const std::string& string, WriteCompletion completion) override;
  void write(Data data, FrameOpCode opcode, WriteCompletion completion) override;
  void writeFrom(std::span<const std::uint8_t> bytes, FrameOpCode opcode, WriteCompletion completion) override;
  // Frames written meanwhile are kept in one buffer and sent in one piece at
  // the release, or sooner from the network loop, so that a writer that waits
  // for an answer inside the hold still gets it.
  void holdWrites() override;
  void releaseWrites() override;
  void setReadingPaused(bool paused) override;

  void connectionChanged(ConnectionState state) override;
  void didReceiveHTTP(HTTPEvent event) override;
  void frameProcessed(FrameEvent event) override;
  std::optional<Data> decompress(const Data& data, bool isFinal, WSError* error = nullptr) override;
  void didForm(FrameCollectorEvent event) override;

private:
  void broadcast(WebSocketEvent event);
  void handleError(std::optional<Error> error);
  // Neither connecting nor connected any more; called with mutex_ held.
  void leaveConnection();
  void stopSilently();
  void transportCancelled();
  void peerClosed();
  void received(Data data);
  void sendUpgrade();
  void afterPendingFrames(void (WSEngine::*step)());
  // Under writeMutex_.
  void holdFrame(FrameOpCode opcode, std::span<const std::uint8_t> payload, bool isCompressed,
                 WriteCompletion completion, std::uint64_t attempt);
  void sendHeldFrames();
  void flushHeldFrames();
  // Every ping is answered, in order. While the transport holds a pong
  // unsent the pongs owed meanwhile wait, and go out together once it is sent;
  // past maxOwedPongBytes the oldest of them are dropped and the latest ping is
  // still answered (RFC 6455, 5.5.3), so a peer that pings and never reads
  // costs bounded memory.
  void answerPing(Data payload);
  // Under writeMutex_.
  void writeLocked(std::span<const std::uint8_t> bytes, FrameOpCode opcode, WriteCompletion completion);
  // Under writeMutex_. Pongs skip a hold of the writes: they answer the peer, not the holder.
  void sendOwedPongs();
  void pongsSent(std::uint64_t attempt);
  void registerPieces();
  // The upgrade (connect, TLS and the server's answer) must end within the request's time-out.
  void armHandshakeDeadline(double timeout, std::uint64_t attempt);
  void handshakeTimedOut(std::uint64_t attempt);
  // The host's pause reaches the transport only once the upgrade is in.
  void applyReadingPause(bool applies);

  std::shared_ptr<Transport> transport_;
  std::shared_ptr<Framer> framer_;
  std::shared_ptr<HTTPHandler> httpHandler_;
  std::shared_ptr<CompressionHandler> compressionHandler_;
  std::shared_ptr<CertificatePinning> certPinner_;
  std::shared_ptr<HeaderValidator> headerChecker_;
  FrameCollector frameHandler_;  // the framer's thread only
  std::once_flag registered_;
  // Frames go to the transport in the order they were compressed and framed.
  std::mutex writeMutex_;
  // Frames are written into a sent frame's buffer again.
  const std::shared_ptr<platform::net::WriteBufferShelf> frameShelf_ =
      std::make_shared<platform::net::WriteBufferShelf>();
  // Orders the pauses the transport is told; held while telling it.
  std::mutex pauseMutex_;
  bool readingPaused_ = false;  // asked by the host
  bool pauseApplies_ = false;   // the upgrade is in
  // Under writeMutex_: frames held back, for the connection attempt they were written on.
  int writeHolds_ = 0;
  Data heldFrames_;
  std::vector<WriteCompletion> heldCompletions_;
  std::uint64_t heldAttempt_ = 0;
  Data pongFrame_;  // the pong being owed, framed

  std::mutex mutex_;  // guards the fields below; held briefly, never while calling out
  std::optional<URLRequest> request_;
  std::string secKeyValue_;
  bool didUpgrade_ = false;
  bool canSend_ = false;
  bool isConnecting_ = false;
  bool transportActive_ = false;              // connected or connecting, until the transport reports `cancelled`
  bool closeRequested_ = false;               // our close frame is on its way
  bool closeWritten_ = false;                 // nothing is written behind the close frame
  bool compresses_ = false;                   // the server accepted permessage-deflate
  bool tearingDown_ = false;                  // the transport was told to disconnect
  bool silentTeardown_ = false;               // its `cancelled` follows an event already reported
  std::optional<URLRequest> pendingRequest_;  // a start that waits for the teardown
  std::uint64_t attempt_ = 0;                 // counts starts, so a late deadline finds its own
  std::size_t pongWritesUnsent_ = 0;          // pong writes of this attempt the transport has not yet sent
  OwedPongs owedPongs_{maxOwedPongBytes};     // the pongs of the pings not yet answered

  // An error or the peer's close frame ended the connection: frames read behind it are dropped.
  std::atomic<bool> inputEnded_{false};
  LockedDelegate<EngineDelegate> delegate_;
  std::atomic<bool> respondToPingWithPong_{true};
};

}  // namespace websocket
