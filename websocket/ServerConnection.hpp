#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "websocket/FoundationHTTPServerHandler.hpp"
#include "websocket/FrameCollector.hpp"
#include "websocket/LockedDelegate.hpp"
#include "websocket/Server.hpp"
#include "websocket/TCPTransport.hpp"
#include "websocket/WSFramer.hpp"

namespace websocket {

// One accepted client: reads its upgrade request, answers 101, then
// exchanges frames in the server role. It answers neither pings nor close
// frames by itself; its user does, through write(). A client that breaks the
// protocol (an unmasked frame, a bad fragment sequence, text that is not
// UTF-8) is told so with a close frame carrying the error's code (1002) and
// disconnected; nothing it sends after that is read.
class ServerConnection : public Connection,
                         public HTTPServerDelegate,
                         public FramerEventClient,
                         public FrameCollectorDelegate,
                         public TransportEventClient,
                         public std::enable_shared_from_this<ServerConnection> {
public:
  static constexpr std::uint16_t peerClosedCode = 8;

  static std::shared_ptr<ServerConnection> make(std::weak_ptr<ConnectionDelegate> delegate);
  // Takes over the accepted socket and starts reading at once.
  void start(int acceptedSocket);

  const std::string& id() const { return id_; }
  void setOnEvent(std::function<void(const ConnectionEvent&)> onEvent);
  void setDelegate(std::weak_ptr<ConnectionDelegate> delegate);

  void write(Data data, FrameOpCode opcode) override;
  // Closes the socket once what was written has gone out.
  void disconnect();
  void connectionChanged(ConnectionState state) override;
  void didReceive(HTTPEvent event) override;
  void frameProcessed(FrameEvent event) override;
  void didForm(FrameCollectorEvent event) override;
  // The server side offers no compression.
  std::optional<Data> decompress(const Data& data, bool isFinal, WSError* error = nullptr) override;

private:
  ServerConnection();
  void upgrade(const Headers& requestHeaders);
  void peerClosed();
  void emit(ConnectionEvent event);
  void tell(ServerEvent::Value event);
  void disconnected(std::string reason, std::uint16_t code);
  void failProtocol(const Error& error);

  std::shared_ptr<TCPTransport> transport_;
  std::shared_ptr<FoundationHTTPServerHandler> httpHandler_;
  std::shared_ptr<WSFramer> framer_;
  FrameCollector frameHandler_;  // framer's queue only
  std::atomic<bool> didUpgrade_{false};
  std::atomic<bool> disconnectReported_{false};
  std::atomic<bool> failed_{false};
  const std::string id_;

  LockedDelegate<ConnectionDelegate> delegate_;
  std::mutex mutex_;  // guards onEvent_
  std::function<void(const ConnectionEvent&)> onEvent_;
};

}  // namespace websocket
