#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/dispatch/Queue.hpp"
#include "platform/net/NetworkError.hpp"
#include "platform/net/URLRequest.hpp"

namespace platform::net {

// A WebSocket connection run by the platform (over libwebsockets, on a
// thread of its own): open with a request, receive one message at a time,
// send text, binary and pings, close with a code. Every callback and
// completion runs on the delegate queue given at creation, in order.
// Releasing the task drops its connection.
class WebSocketTask : public std::enable_shared_from_this<WebSocketTask> {
public:
  struct Message {
    enum class Kind { string, data };
    Kind kind = Kind::data;
    std::string string;               // string
    std::vector<std::uint8_t> data;   // data

    static Message text(std::string value) { return {Kind::string, std::move(value), {}}; }
    static Message binary(std::vector<std::uint8_t> value) { return {Kind::data, {}, std::move(value)}; }
    friend bool operator==(const Message&, const Message&) = default;
  };
  using ReceiveResult = std::variant<Message, NetworkError>;
  using Completion = std::function<void(std::optional<NetworkError>)>;

  class Delegate {
  public:
    virtual ~Delegate() = default;
    // The subprotocol the server chose, if any.
    virtual void didOpen(WebSocketTask& task, const std::optional<std::string>& protocol) = 0;
    virtual void didClose(WebSocketTask& task, std::uint16_t closeCode,
                          const std::optional<std::vector<std::uint8_t>>& reason) = 0;
    // The last callback; no error after a complete close handshake.
    virtual void didComplete(WebSocketTask& task, const std::optional<NetworkError>& error) = 0;
  };

  // The close code reported when the connection ends without a close frame;
  // cancelling with it drops the connection without sending one.
  static constexpr std::uint16_t abnormalClosure = 1006;

  static std::shared_ptr<WebSocketTask> make(URLRequest request, std::weak_ptr<Delegate> delegate,
                                             std::shared_ptr<dispatch::Queue> delegateQueue);
  ~WebSocketTask();
  WebSocketTask(const WebSocketTask&) = delete;
  WebSocketTask& operator=(const WebSocketTask&) = delete;

  // Starts connecting.
  void resume();
  // The next message, or the error that ended the connection.
  void receive(std::function<void(ReceiveResult)> completion);
  void send(Message message, Completion completion);
  // The handler runs when the pong arrives, or with the error that ends the connection.
  void sendPing(Completion pongReceiveHandler);
  void cancel(std::uint16_t closeCode, std::optional<std::vector<std::uint8_t>> reason = std::nullopt);

  struct Core;

private:
  explicit WebSocketTask(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  std::shared_ptr<Core> core_;
};

}  // namespace platform::net
