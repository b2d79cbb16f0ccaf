/*
 * Runs the server's end of one WebSocket connection as the shared delegate of a transport, an HTTP
 * handler, a framer and a frame collector. Received bytes go to the HTTP handler until the upgrade
 * is accepted and to the framer afterwards; frames return through frameProcessed, enter the
 * collector and come back through didForm. Connects, disconnects and messages are told to both the
 * delegate and the onEvent callback, while errors go to the callback alone. Atomic flags for
 * upgraded, failed and disconnect reported decide what is still handled. The delegates must be
 * registered, as make does, before start begins the reading.
 */
#include "websocket/ServerConnection.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/foundation/UUID.hpp"
#include "websocket/FoundationSecurity.hpp"
#include "websocket/HTTPWSHeader.hpp"

namespace websocket {

ServerConnection::ServerConnection()
    : transport_(std::make_shared<TCPTransport>()),
      httpHandler_(std::make_shared<FoundationHTTPServerHandler>()),
      framer_(std::make_shared<WSFramer>(true)),
      id_(platform::UUID::make().uuidString()) {}

std::shared_ptr<ServerConnection> ServerConnection::make(std::weak_ptr<ConnectionDelegate> delegate) {
  std::shared_ptr<ServerConnection> connection(new ServerConnection());
  connection->delegate_.set(std::move(delegate));
  // weak_from_this yields a usable pointer only once a shared_ptr owns the object, so this wiring
  // cannot move into the constructor. Weak references also avoid a cycle, since the connection
  // owns the parts that point back to it.
  auto self = connection->weak_from_this();
  connection->transport_->registerDelegate(self);
  connection->httpHandler_->registerDelegate(self);
  connection->framer_->registerDelegate(self);
  connection->frameHandler_.setDelegate(self);
  return connection;
}

void ServerConnection::start(int acceptedSocket) { transport_->adopt(acceptedSocket); }

void ServerConnection::setOnEvent(std::function<void(const ConnectionEvent&)> onEvent) {
  std::lock_guard lock(mutex_);
  onEvent_ = std::move(onEvent);
}

void ServerConnection::setDelegate(std::weak_ptr<ConnectionDelegate> delegate) { delegate_.set(std::move(delegate)); }

void ServerConnection::emit(ConnectionEvent event) {
  std::function<void(const ConnectionEvent&)> onEvent;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock and called after it, so a callback may itself call setOnEvent without
    // deadlocking on mutex_.
    onEvent = onEvent_;
  }
  if (onEvent) onEvent(event);
}

void ServerConnection::tell(ServerEvent::Value event) {
  if (auto delegate = delegate_.get()) delegate->didReceive(ServerEvent{std::move(event)});
}

void ServerConnection::write(Data data, FrameOpCode opcode) {
  transport_->write(framer_->createWriteFrame(opcode, data, false), nullptr);
}

void ServerConnection::disconnect() { transport_->disconnect(); }

void ServerConnection::connectionChanged(ConnectionState state) {
  if (auto* received = state.as<ConnectionState::Receive>()) {
    if (failed_) return;
    if (didUpgrade_) return framer_->add(std::move(received->data));
    return httpHandler_->parse(received->data);
  }
  if (state.is<ConnectionState::PeerClosed>()) {
    // Frames read before the end come first.
    return framer_->flush([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->peerClosed();
    });
  }
  if (state.is<ConnectionState::Cancelled>()) return platform::Console::print("server connection cancelled!");
  if (auto* failed = state.as<ConnectionState::Failed>()) {
    const Error error =
        failed->error.value_or(Error{WSError{ErrorType::protocolError, "default error, no extra data", 0}});
    platform::Console::print("server connection error: " + describe(error));
  }
}

void ServerConnection::peerClosed() { disconnected("Connection closed by peer", peerClosedCode); }

// The first caller decides what is reported: after a close frame with 1000, a later peerClosed
// with code 8 finds the flag set and returns.
void ServerConnection::disconnected(std::string reason, std::uint16_t code) {
  // A close frame and the end of the stream behind it are one disconnection.
  if (disconnectReported_.exchange(true)) return;
  // The first event copies the reason and the second moves it, so these two lines cannot be
  // swapped as they stand.
  tell(ServerEvent::Disconnected{{reason, code}, shared_from_this()});
  emit({ConnectionEvent::Disconnected{std::move(reason), code}});
}

void ServerConnection::didReceive(HTTPEvent event) {
  if (auto* failure = std::get_if<HTTPEvent::Failure>(&event.value)) {
    return emit({ConnectionEvent::ErrorCase{failure->error}});
  }
  upgrade(std::get<HTTPEvent::Success>(event.value).headers);
}

void ServerConnection::upgrade(const Headers& requestHeaders) {
  const auto* key = requestHeaders.find(HTTPWSHeader::keyName);
  if (!key) {
    // Without a key there is no accept value a client could check.
    return emit({ConnectionEvent::ErrorCase{HTTPUpgradeError::invalidData()}});
  }
  // From here on connectionChanged sends received bytes to the framer instead of the HTTP handler.
  didUpgrade_ = true;
  const Headers response{{HTTPWSHeader::upgradeName, HTTPWSHeader::upgradeValue},
                         {HTTPWSHeader::connectionName, HTTPWSHeader::connectionValue},
                         {HTTPWSHeader::acceptName, FoundationSecurity::acceptValue(*key)}};
  // Written before anyone hears of the connection, so whatever a receiver writes on Connected
  // follows the upgrade response.
  transport_->write(httpHandler_->createResponse(response), nullptr);
  tell(ServerEvent::Connected{{requestHeaders}, shared_from_this()});
  emit({ConnectionEvent::Connected{requestHeaders}});
  // Bytes read behind the request head are already frames. They are added last so that their
  // messages come after Connected.
  if (auto frames = httpHandler_->takeRemainder(); !frames.empty()) framer_->add(std::move(frames));
}

void ServerConnection::frameProcessed(FrameEvent event) {
  // Nothing read behind an error or the client's close frame counts.
  if (failed_ || disconnectReported_) return;
  if (auto* frame = std::get_if<FrameEvent::FrameCase>(&event.value)) return frameHandler_.add(std::move(frame->frame));
  failProtocol(std::get<FrameEvent::ErrorCase>(event.value).error);
}

void ServerConnection::failProtocol(const Error& error) {
  if (failed_.exchange(true)) return;
  emit({ConnectionEvent::ErrorCase{error}});
  const auto* wsError = std::get_if<WSError>(&error);
  const std::uint16_t code = wsError ? wsError->code : rawValue(CloseCode::protocolError);
  // The close payload is the two-byte code alone, without a reason text.
  Data payload(2);
  writeUint16(payload.data(), 0, code);
  write(std::move(payload), FrameOpCode::connectionClose);
  transport_->disconnect();
  disconnected(wsError ? wsError->message : describe(error), code);
}

void ServerConnection::didForm(FrameCollectorEvent event) {
  // Keeps the connection alive while receivers run, and is the reference handed to the server with
  // each event.
  auto self = shared_from_this();
  std::visit(
      [&](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, FrameCollectorEvent::Closed>) {
          disconnected(std::move(e.reason), e.code);
        } else if constexpr (std::is_same_v<E, FrameCollectorEvent::ErrorCase>) {
          failProtocol(e.error);
        } else {
          // A message or a ping/pong: the same case goes to the server and to the connection's receiver.
          tell(OnConnection<E>{e, self});
          // tell has taken its copy by now, so the event can be moved out.
          emit({std::move(e)});
        }
      },
      event.value);
}

std::optional<Data> ServerConnection::decompress(const Data&, bool, WSError*) { return std::nullopt; }

}  // namespace websocket
