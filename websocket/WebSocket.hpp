#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>

#include "platform/dispatch/Queue.hpp"
#include "websocket/CertificatePinning.hpp"
#include "websocket/CompressionHandler.hpp"
#include "websocket/Engine.hpp"
#include "websocket/WebSocketClient.hpp"

namespace websocket {

// A WebSocket connection as the caller sees it: connect, write, disconnect,
// and every happening delivered as a WebSocketEvent on `callbackQueue`, in
// the order the engine produced them; first to the delegate, then to onEvent.
// `callbackQueue` is read when the socket connects.
class WebSocket : public WebSocketClient, public EngineDelegate, public std::enable_shared_from_this<WebSocket> {
public:
  // Past this many bytes of events waiting for the callback queue the engine
  // stops reading; it reads again once they are down to half.
  static constexpr std::size_t maxPendingBytes = 16 * 1024 * 1024;
  // One item on the callback queue delivers at most this many events, or as
  // many as make up this many bytes (at least one), so other work there gets
  // a turn between the pieces of a backlog.
  static constexpr std::size_t maxEventsPerDelivery = 64;
  static constexpr std::size_t maxBytesPerDelivery = 1024 * 1024;

  WebSocket(URLRequest request, std::shared_ptr<Engine> engine);

  // The standard engine over TCP; with `useCustomEngine` false the engine over
  // the platform's libwebsockets stream, which takes neither the pinner nor compression.
  static std::shared_ptr<WebSocket> make(URLRequest request, std::shared_ptr<CertificatePinning> certPinner = nullptr,
                                         std::shared_ptr<CompressionHandler> compressionHandler = nullptr,
                                         bool useCustomEngine = true);
  static std::shared_ptr<WebSocket> make(URLRequest request, std::shared_ptr<Engine> engine);

  const std::shared_ptr<Engine>& engine() const { return engine_; }

  std::weak_ptr<WebSocketDelegate> delegate;
  std::function<void(const WebSocketEvent&)> onEvent;
  URLRequest request;
  std::shared_ptr<platform::dispatch::Queue> callbackQueue = platform::dispatch::Queue::main();

  // The engine's flag on the standard engine; always true for other engines.
  bool respondToPingWithPong() const;
  void setRespondToPingWithPong(bool respond);

  using WebSocketClient::disconnect;
  using WebSocketClient::write;
  using WebSocketClient::writePing;
  using WebSocketClient::writePong;

  void connect() override;
  void disconnect(std::uint16_t closeCode) override;
  void forceDisconnect();
  void write(const std::string& string, WriteCompletion completion) override;
  void write(Data data, WriteCompletion completion) override;
  // A binary message framed straight from the caller's bytes, which may be
  // reused once this returns.
  void write(std::span<const std::uint8_t> bytes, WriteCompletion completion = nullptr);
  void writeStringData(Data stringData, WriteCompletion completion) override;
  void writePing(Data ping, WriteCompletion completion) override;
  void writePong(Data pong, WriteCompletion completion) override;

  void didReceive(WebSocketEvent event) override;

private:
  class Inbox;
  // Each event checks again that the socket is still held: a handler may release it.
  static void deliverPending(const std::weak_ptr<WebSocket>& weak, Inbox& inbox);

  std::shared_ptr<Engine> engine_;
  // Where the engine leaves events on its own thread. The engine reaches this,
  // never the socket, so it cannot keep a socket alive that the host has let go
  // of, and no later event reaches it.
  std::shared_ptr<Inbox> inbox_;
};

}  // namespace websocket
