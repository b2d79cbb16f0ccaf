#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "platform/net/io/WriteBufferShelf.hpp"
#include "websocket/CertificatePinning.hpp"
#include "websocket/Data.hpp"
#include "websocket/Error.hpp"
#include "websocket/EventCases.hpp"

namespace websocket {

// The cases only a transport reports, and the names it gives the shared ones.
struct TransportCases : EndCases {
  struct Connected {
    friend bool operator==(const Connected&, const Connected&) = default;
  };
  struct Waiting {
    friend bool operator==(const Waiting&, const Waiting&) = default;
  };
  struct ShouldReconnect {
    bool shouldReconnect = false;
    friend bool operator==(const ShouldReconnect&, const ShouldReconnect&) = default;
  };
  struct Receive {
    Data data;
    friend bool operator==(const Receive&, const Receive&) = default;
  };
  using Failed = cases::Failed;
  using Viability = cases::Viability;
};

// What a transport reports about its connection.
struct ConnectionState
    : TransportCases,
      OneOf<TransportCases::Connected, TransportCases::Waiting, EndCases::Cancelled, cases::Failed, cases::Viability,
            TransportCases::ShouldReconnect, TransportCases::Receive, EndCases::PeerClosed> {
  using OneOf::OneOf;

  static ConnectionState connected() { return {Connected{}}; }
  static ConnectionState waiting() { return {Waiting{}}; }
  static ConnectionState cancelled() { return {Cancelled{}}; }
  static ConnectionState failed(std::optional<Error> error) { return {Failed{std::move(error)}}; }
  static ConnectionState viability(bool viable) { return {Viability{viable}}; }
  static ConnectionState shouldReconnect(bool suggested) { return {ShouldReconnect{suggested}}; }
  static ConnectionState receive(Data data) { return {Receive{std::move(data)}}; }
  static ConnectionState peerClosed() { return {PeerClosed{}}; }
};

class TransportEventClient {
public:
  virtual ~TransportEventClient() = default;
  virtual void connectionChanged(ConnectionState state) = 0;
};

// A byte stream to the server. disconnect() ends the current connect with one
// `cancelled`, reported asynchronously and before the states of the connection
// that follows; a transport that reported the peer's end as `cancelled` adds
// none then. A connect without a disconnect before it replaces the current
// connection, which is dropped with no `cancelled` of its own.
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
  // Bytes written that are not yet handed to the system.
  virtual std::size_t unsentBytes() const { return 0; }
  // While paused nothing more is read from the peer, also on a connection made
  // meanwhile.
  virtual void setReadingPaused(bool paused) { (void)paused; }
};

}  // namespace websocket
