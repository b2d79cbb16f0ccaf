#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "platform/net/path/PathMonitor.hpp"

namespace platform::net {

// What rtnetlink has said about links, addresses and routes, and the path
// status that follows. It only reads datagrams and names the dump request to
// send next; the socket belongs to the monitor, so this can be driven by hand.
//
// The path is satisfied when some unicast route leaves through a link that is
// not loopback, is up with a carrier, and holds a usable address of the
// route's family (not link-local, not tentative or failed in duplicate
// detection). Any such route counts, not only a default one: a network without
// a gateway still reaches its own hosts. Routes to link-local destinations do
// not count, as every IPv6 link has one. Linux has no dial-on-demand routes, so
// requiresConnection is never produced.
class NetlinkPathState {
public:
  // Applies the messages of one datagram; a message that does not parse is
  // skipped, and a datagram whose framing breaks is read up to the break.
  void consume(std::span<const std::uint8_t> datagram);
  // Messages were lost (ENOBUFS or a truncated read): everything is dumped
  // again, once the dump in progress, if any, has finished.
  void overrun();
  // The dump request to send now, if one is due.
  std::optional<std::vector<std::uint8_t>> nextRequest();
  // The request could not be sent; nextRequest() hands it out again.
  void requestFailed();

  // Links, addresses and routes have all been dumped since the last restart.
  bool isSynced() const;
  PathStatus status() const;

private:
  enum class Phase { links, addresses, routes, synced };

  struct Link {
    unsigned flags = 0;
    bool loopback = false;
    std::optional<std::uint8_t> operationalState;
  };
  struct AddressKey {
    int link = 0;
    std::uint8_t family = 0;
    std::vector<std::uint8_t> address;
    std::uint8_t prefixLength = 0;
    auto operator<=>(const AddressKey&) const = default;
  };
  // A route as the kernel names it in both its add and delete messages.
  struct RouteKey {
    std::uint8_t family = 0;
    std::uint32_t table = 0;
    std::vector<std::uint8_t> destination;
    std::uint8_t destinationLength = 0;
    std::uint8_t tos = 0;
    std::uint32_t priority = 0;
    int link = 0;
    std::vector<std::uint8_t> gateway;
    auto operator<=>(const RouteKey&) const = default;
  };
  struct Route {
    std::vector<int> links;
    std::vector<std::uint8_t> preferredSource;
  };

  void apply(std::uint16_t type, std::uint16_t flags, std::span<const std::uint8_t> payload);
  void applyLink(bool added, std::span<const std::uint8_t> payload);
  void applyAddress(bool added, std::span<const std::uint8_t> payload);
  void applyRoute(bool added, std::uint16_t flags, std::span<const std::uint8_t> payload);
  void finishDump();
  void restart();

  void dropLink(int link);
  void dropRoutesVia(int link, std::optional<std::uint8_t> family);
  void dropRoutesFrom(const std::vector<std::uint8_t>& source);
  bool hasAddress(int link, std::uint8_t family) const;
  bool isUsableLink(int link) const;

  std::map<int, Link> links_;
  std::map<AddressKey, bool> addresses_;  // usable or not
  std::map<RouteKey, Route> routes_;

  Phase phase_ = Phase::links;
  bool requestInFlight_ = false;
  bool restartPending_ = false;
  std::uint32_t sequence_ = 0;
};

}  // namespace platform::net
