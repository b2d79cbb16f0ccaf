#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "platform/net/io/WriteBufferShelf.hpp"
#include "websocket/CertificatePinning.hpp"
#include "websocket/Data.hpp"
#include "websocket/Error.hpp"

namespace websocket {

// What a transport reports about its connection.
struct ConnectionState {
  struct Connected {
    friend bool operator==(const Connected&, const Connected&) = default;
  };
  struct Waiting {
    friend bool operator==(const Waiting&, const Waiting&) = default;
  };
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  struct Failed {
    std::optional<Error> error;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  struct Viability {
    bool isViable = false;
    friend bool operator==(const Viability&, const Viability&) = default;
  };
  struct ShouldReconnect {
    bool shouldReconnect = false;
    friend bool operator==(const ShouldReconnect&, const ShouldReconnect&) = default;
  };
  struct Receive {
    Data data;
    friend bool operator==(const Receive&, const Receive&) = default;
  };
  struct PeerClosed {
    friend bool operator==(const PeerClosed&, const PeerClosed&) = default;
  };

  using Value = std::variant<Connected, Waiting, Cancelled, Failed, Viability, ShouldReconnect, Receive, PeerClosed>;
  Value value;

  static ConnectionState connected() { return {Connected{}}; }
  static ConnectionState waiting() { return {Waiting{}}; }
  static ConnectionState cancelled() { return {Cancelled{}}; }
  static ConnectionState failed(std::optional<Error> error) { return {Failed{std::move(error)}}; }
  static ConnectionState viability(bool viable) { return {Viability{viable}}; }
  static ConnectionState shouldReconnect(bool suggested) { return {ShouldReconnect{suggested}}; }
  static ConnectionState receive(Data data) { return {Receive{std::move(data)}}; }
  static ConnectionState peerClosed() { return {PeerClosed{}}; }

  template <class Case>
  const Case* as() const {
    return std::get_if<Case>(&value);
  }
  template <class Case>
  bool is() const {
    return std::holds_alternative<Case>(value);
  }

  friend bool operator==(const ConnectionState&, const ConnectionState&) = default;
};

class TransportEventClient {
public:
  virtual ~TransportEventClient() = default;
  virtual void connectionChanged(ConnectionState state) = 0;
};

// A byte stream to the server. After disconnect() a transport that was asked
// to connect reports `cancelled` once, asynchronously.
class Transport {
public:
  virtual ~Transport() = default;
  virtual void registerDelegate(std::weak_ptr<TransportEventClient> delegate) = 0;
  virtual void connect(const URL& url, double timeout, std::shared_ptr<CertificatePinning> certificatePinning) = 0;
  virtual void disconnect() = 0;
  virtual void write(Data data, std::function<void(std::optional<Error>)> completion) = 0;
  // As write(); once the bytes are sent, a transport that can hands them to
  // `shelf` for the next frame to reuse.
  virtual void writeAndShelve(Data data, std::function<void(std::optional<Error>)> completion,
                              const std::shared_ptr<platform::net::WriteBufferShelf>& shelf) {
    (void)shelf;
    write(std::move(data), std::move(completion));
  }
  virtual bool usingTLS() const = 0;
};

}  // namespace websocket
