#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "Talvik/api/ChannelData.hpp"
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
// "pusher:connection_established" and publishes it, subscribes channels once
// per connection (retrying a failed authorization with back-off), keeps one
// handler per subscribed channel and delivers the channel's events to it,
// unsubscribes on disconnect, re-authorizes and re-subscribes its channels
// after a reconnect, answers the service's keep-alive pings, and runs a 15 s
// connect watchdog for as long as the connection is not established.
//
// Lives on the main queue; the channel handlers and the socket id may also be
// read and written from the "promises" queue.
class PusherSocket : public std::enable_shared_from_this<PusherSocket> {
public:
  using ChannelData = talvik::ChannelData;
  using ChannelEvent = GenericPusherEvent<ChannelData>;
  using ChannelHandler = std::function<void(const ChannelEvent&)>;
  using ChannelHandlers = std::map<std::string, ChannelHandler>;

  static constexpr double connectionTimeout = 15.0;  // seconds, the watchdog's period
  // A failed subscription is tried again after 1, 2, 4, ... seconds, at most this long.
  static constexpr double subscribeRetryDelay = 1.0;
  static constexpr double subscribeRetryLongest = 30.0;
  // A subscribe request the service has not confirmed by then is sent again.
  static constexpr double subscribeTimeout = 10.0;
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
  // A frame the socket service has read: delivers a channel event to its channel's handler.
  void handleChannelFrame(const RealtimeFrame& frame);

  const std::shared_ptr<SocketService>& socket() const { return socket_; }
  std::optional<std::string> socketId() const;
  std::optional<double> activityTimeout() const;
  bool isConnected() const { return isConnected_.load(); }
  bool isReconnecting() const { return isReconnecting_.load(); }

  // Authorizes and subscribes `channel` on the current connection, once per
  // connection: a second call on the same connection joins the first. A failed
  // authorization (not one the backend refuses for good) or an unconfirmed
  // request is tried again with back-off while the connection lasts; the next
  // connection subscribes the channel anew by itself. Fulfils once the service
  // confirms, when `handler` becomes the channel's live handler.
  Promise<> subscribe(const std::string& channel, ChannelHandler handler);
  // The channel is confirmed on the current connection.
  bool isSubscribed(const std::string& channel) const;

  // Live handlers, by channel name (stored once a subscription is confirmed).
  // A later handler replaces the earlier one.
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
  struct Subscription;
  void resubscribe(const ChannelHandlers& channels);
  void requestSubscription(const std::string& channel, const std::string& socketId);
  void sendSubscribeRequest(const std::string& channel, const std::string& socketId, const std::string& signature);
  void subscriptionFailed(const std::string& channel, const std::string& socketId, const Error& error);
  void retrySubscription(const std::string& channel, const std::string& socketId, double delay);
  void handleSubscriptionSucceeded(const json::Object& payload);
  // The subscription the current connection holds for `channel`, else nullptr. Under mutex_.
  Subscription* currentSubscription(const std::string& channel, const std::string& socketId);
  void reportConnectedIfReady();
  // Clears the process-wide connected flag, saying so.
  void reportDisconnected();
  void observeChannelMessages();
  void handleSocketState(const SocketState& state);
  void connectionLost();
  // `expectedRound`: only while that watchdog is still the current one.
  void reconnect(std::optional<std::uint64_t> expectedRound);
  // Under lifecycleMutex_.
  void setupObserversLocked();
  void scheduleWatchdogLocked();
  void answerPing();

  std::shared_ptr<SocketService> socket_;
  PusherAuthorizer authorize_;
  std::atomic<bool> isConnected_{false};
  std::atomic<bool> isReconnecting_{false};

  // Opening and closing may come from different threads (the chat client
  // reconnects from the promises queue while the host stops on the main one):
  // each runs whole under this lock, with the observers and the watchdog it
  // changes. Taken before mutex_, never while calling out to subscribers.
  std::mutex lifecycleMutex_;
  platform::reactive::CancellableSet observers_;
  platform::reactive::AnyCancellable connectionStateObserver_;
  std::shared_ptr<platform::dispatch::Timer> watchdog_;
  // Bumped whenever the watchdog is replaced or stopped; a firing one that is
  // no longer current does nothing.
  std::uint64_t watchdogRound_ = 0;
  // A manual close holds until the next forceReconnect: nothing re-arms the watchdog.
  bool closed_ = false;

  mutable std::mutex mutex_;
  std::optional<std::string> socketId_;
  std::optional<double> activityTimeout_;
  ChannelHandlers channelCallbacks_;
  ChannelHandlers channelSubscriptions_;
  std::map<std::string, std::shared_ptr<Subscription>> subscriptions_;
};

}  // namespace talvik
