#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "Talvik/api/CustomDecodableType.hpp"
#include "Talvik/api/GenericPusherEvent.hpp"
#include "Talvik/api/PusherAuthorizer.hpp"
#include "Talvik/api/SocketService.hpp"
#include "Talvik/core/LogMessage.hpp"
#include "Talvik/model/conversation/PusherConnectionEstablishedDTO.hpp"
#include "platform/dispatch/Timer.hpp"
#include "platform/reactive/AnyCancellable.hpp"

namespace talvik {

// The client side of the Pusher channels protocol, version 7, over one
// SocketService: opens and re-opens the connection, takes the socket id from
// "pusher:connection_established" and publishes it, keeps one handler per
// subscribed channel and delivers the channel's events to it, unsubscribes on
// disconnect, re-authorizes and re-subscribes parked channels after a
// reconnect, answers the service's keep-alive pings, and runs a 15 s connect
// watchdog for as long as the connection is not established.
//
// Lives on the main queue; the channel handlers and the socket id may also be
// read and written from the "promises" queue.
class PusherSocket : public std::enable_shared_from_this<PusherSocket> {
public:
  using ChannelData = CustomDecodableType::Dictionary;
  using ChannelEvent = GenericPusherEvent<ChannelData>;
  using ChannelHandler = std::function<void(const ChannelEvent&)>;
  using ChannelHandlers = std::map<std::string, ChannelHandler>;

  static constexpr double connectionTimeout = 15.0;  // seconds, the watchdog's period
  // The hosted service, used when the configuration names no realtime base URL.
  static constexpr const char* serviceDomain = "pusher.com";

  static const platform::log::Logger& logger();
  static LogType defaultLogLevel() { return LogType::default_; }

  // Where the connection goes: the URL text and the "Host" header (no port).
  struct Endpoint {
    std::string url;
    std::string host;
    friend bool operator==(const Endpoint&, const Endpoint&) = default;
  };
  static Endpoint endpoint(const std::string& key, const std::string& cluster);

  // Builds the URL, the headers and the socket service; does not connect.
  // Re-subscriptions after a reconnect are signed through "auth/pusher".
  static std::shared_ptr<PusherSocket> make(const std::string& key, const std::string& cluster);
  // The same with another signer.
  static std::shared_ptr<PusherSocket> make(const std::string& key, const std::string& cluster,
                                            PusherAuthorizer authorize);
  // Over a socket service made elsewhere (tests bring their own engine).
  static std::shared_ptr<PusherSocket> make(std::shared_ptr<SocketService> socket, PusherAuthorizer authorize);

  virtual ~PusherSocket();
  PusherSocket(const PusherSocket&) = delete;
  PusherSocket& operator=(const PusherSocket&) = delete;

  // Starts (or restarts) a connection attempt and arms the watchdog.
  void forceReconnect();

  // Manual close: unsubscribes every live channel, closes the socket with the
  // normal code and stops the watchdog.
  virtual void disconnect();
  virtual void setupObservers();
  // One frame from the socket: delivers a channel event to its channel's handler.
  virtual void handleChannelMessage(std::span<const std::uint8_t> bytes);
  virtual void unsubscribeAll();

  const std::shared_ptr<SocketService>& socket() const { return socket_; }
  std::optional<std::string> socketId() const;
  std::optional<double> activityTimeout() const;
  bool isConnected() const { return isConnected_.load(); }
  bool isReconnecting() const { return isReconnecting_.load(); }

  // Live handlers, by channel name (the chat client stores one once its
  // subscription succeeded). A later handler replaces the earlier one.
  void setChannelCallback(const std::string& channel, ChannelHandler handler);
  void removeChannelCallback(const std::string& channel);
  ChannelHandlers channelCallbacks() const;
  // Handlers parked by a reconnect, re-subscribed once the connection is back.
  ChannelHandlers channelSubscriptions() const;

  const platform::reactive::CurrentValueSubject<bool> isConnectedCombine{false};
  // Fires once per established connection.
  const platform::reactive::PassthroughSubject<PusherConnectionEstablishedDTO> connectionEstablished;

protected:
  PusherSocket(std::shared_ptr<SocketService> socket, PusherAuthorizer authorize);

private:
  void handleConnectionEstablished(const json::Object& payload);
  void resubscribe(const ChannelHandlers& parked, const std::optional<std::string>& socketId);
  void observeChannelMessages();
  void handleSocketState(const SocketState& state);
  void connectionLost();
  void scheduleWatchdog();
  void answerPing();

  platform::reactive::CancellableSet observers_;
  platform::reactive::AnyCancellable connectionStateObserver_;
  std::shared_ptr<SocketService> socket_;
  PusherAuthorizer authorize_;
  std::atomic<bool> isConnected_{false};
  std::atomic<bool> isReconnecting_{false};
  std::shared_ptr<platform::dispatch::Timer> watchdog_;

  mutable std::mutex mutex_;
  std::optional<std::string> socketId_;
  std::optional<double> activityTimeout_;
  ChannelHandlers channelCallbacks_;
  ChannelHandlers channelSubscriptions_;
};

}  // namespace talvik
