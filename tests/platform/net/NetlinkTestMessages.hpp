/*
 * Turns small spec structs with usable defaults into complete rtnetlink messages for links,
 * addresses and routes. The builders that return a NetlinkMessage let the caller choose type,
 * flags and sequence; the short wrappers fix the type and hand back plain bytes. Each builder
 * appends the fixed struct first and its attributes after it, because a netlink reader finds the
 * attributes by stepping over that struct. IP addresses are given as text, and the text alone
 * decides between IPv4 and IPv6.
 */
#pragma once

#include <arpa/inet.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/path/NetlinkMessage.hpp"

// Hand-made rtnetlink messages, as the kernel sends them and as a tool asks
// for changes.
namespace platform::net::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ipBytes(const std::string& text) {
  const int family = text.find(':') == std::string::npos ? AF_INET : AF_INET6;
  Bytes bytes(family == AF_INET ? 4 : 16);
  ::inet_pton(family, text.c_str(), bytes.data());
  return bytes;
}

inline std::uint8_t familyOf(const std::string& text) {
  return text.find(':') == std::string::npos ? AF_INET : AF_INET6;
}

inline Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct LinkSpec {
  int index = 2;
  unsigned flags = IFF_UP | IFF_RUNNING | IFF_LOWER_UP;
  // Without a value the message carries no IFLA_OPERSTATE at all, which is different from
  // reporting IF_OPER_UNKNOWN.
  std::optional<std::uint8_t> operationalState = IF_OPER_UP;
  unsigned short type = ARPHRD_ETHER;
  std::uint8_t family = AF_UNSPEC;
};

inline NetlinkMessage linkMessage(std::uint16_t type, const LinkSpec& spec, std::uint16_t flags = 0,
                                  std::uint32_t sequence = 0) {
  NetlinkMessage message(type, flags, sequence);
  ifinfomsg info{};
  info.ifi_family = spec.family;
  info.ifi_type = spec.type;
  info.ifi_index = spec.index;
  info.ifi_flags = spec.flags;
  message.append(info);
  message.addAttribute(IFLA_IFNAME, "eth" + std::to_string(spec.index));
  if (spec.operationalState) message.addAttribute(IFLA_OPERSTATE, *spec.operationalState);
  return message;
}

inline Bytes newLink(const LinkSpec& spec = {}) { return linkMessage(RTM_NEWLINK, spec).bytes(); }
inline Bytes delLink(const LinkSpec& spec = {}) { return linkMessage(RTM_DELLINK, spec).bytes(); }
inline Bytes loopback() {
  // The interface name still comes out as "eth1", since linkMessage builds it from the index; only
  // the flag and the type mark this link as loopback.
  return newLink({1, IFF_UP | IFF_RUNNING | IFF_LOWER_UP | IFF_LOOPBACK, IF_OPER_UNKNOWN, ARPHRD_LOOPBACK});
}

struct AddressSpec {
  int index = 2;
  std::string address = "192.0.2.2";
  std::uint8_t prefixLength = 24;
  std::uint32_t flags = IFA_F_PERMANENT;
  std::uint8_t scope = RT_SCOPE_UNIVERSE;
};

inline NetlinkMessage addressMessage(std::uint16_t type, const AddressSpec& spec, std::uint16_t flags = 0,
                                     std::uint32_t sequence = 0) {
  NetlinkMessage message(type, flags, sequence);
  ifaddrmsg info{};
  info.ifa_family = familyOf(spec.address);
  info.ifa_prefixlen = spec.prefixLength;
  // The header field has eight bits, so the cast drops higher flags: 0x280 becomes 0x80 here.
  // IFA_FLAGS below carries the full 32-bit value.
  info.ifa_flags = static_cast<std::uint8_t>(spec.flags);
  info.ifa_scope = spec.scope;
  info.ifa_index = static_cast<std::uint32_t>(spec.index);
  message.append(info);
  const Bytes address = ipBytes(spec.address);
  // An IPv4 message names the address twice, as IFA_LOCAL and IFA_ADDRESS, as the kernel does for
  // an ordinary interface address. An IPv6 one has IFA_ADDRESS alone.
  if (info.ifa_family == AF_INET) message.addAttribute(IFA_LOCAL, std::span<const std::uint8_t>(address));
  message.addAttribute(IFA_ADDRESS, std::span<const std::uint8_t>(address));
  message.addAttribute(IFA_FLAGS, spec.flags);
  return message;
}

inline Bytes newAddress(const AddressSpec& spec = {}) { return addressMessage(RTM_NEWADDR, spec).bytes(); }
inline Bytes delAddress(const AddressSpec& spec = {}) { return addressMessage(RTM_DELADDR, spec).bytes(); }

struct RouteSpec {
  std::string destination = "0.0.0.0";  // with length 0: the default route
  std::uint8_t destinationLength = 0;
  int index = 2;                      // 0: none
  std::string gateway = "192.0.2.1";  // empty: none
  std::vector<int> multipath = {};    // nexthop links, instead of index
  std::string preferredSource = "";
  std::uint8_t type = RTN_UNICAST;
  std::uint32_t table = RT_TABLE_MAIN;
  std::uint32_t priority = 0;
};

inline NetlinkMessage routeMessage(std::uint16_t type, const RouteSpec& spec, std::uint16_t flags = 0,
                                   std::uint32_t sequence = 0) {
  NetlinkMessage message(type, flags, sequence);
  rtmsg info{};
  info.rtm_family = familyOf(spec.destination);
  info.rtm_dst_len = spec.destinationLength;
  // The header has only eight bits for the table. Table 254 fits and appears both here and in
  // RTA_TABLE; table 1000 is sent as RT_TABLE_UNSPEC here, and only RTA_TABLE tells the number.
  info.rtm_table = static_cast<std::uint8_t>(spec.table < 256 ? spec.table : std::uint32_t{RT_TABLE_UNSPEC});
  info.rtm_protocol = RTPROT_STATIC;
  info.rtm_scope = spec.gateway.empty() ? RT_SCOPE_LINK : RT_SCOPE_UNIVERSE;
  info.rtm_type = spec.type;
  message.append(info);
  message.addAttribute(RTA_TABLE, spec.table);
  // A default route has no RTA_DST. Its destination text still matters, because it set the family
  // above: "::" with length 0 gives the IPv6 default route.
  if (spec.destinationLength > 0) {
    const Bytes destination = ipBytes(spec.destination);
    message.addAttribute(RTA_DST, std::span<const std::uint8_t>(destination));
  }
  if (spec.priority > 0) message.addAttribute(RTA_PRIORITY, spec.priority);
  if (!spec.preferredSource.empty()) {
    const Bytes source = ipBytes(spec.preferredSource);
    message.addAttribute(RTA_PREFSRC, std::span<const std::uint8_t>(source));
  }
  if (!spec.gateway.empty()) {
    const Bytes gateway = ipBytes(spec.gateway);
    message.addAttribute(RTA_GATEWAY, std::span<const std::uint8_t>(gateway));
  }
  // This does not look at multipath, so a spec with nexthops must set index to 0 if the message is
  // to have no RTA_OIF beside them.
  if (spec.index > 0) message.addAttribute(RTA_OIF, static_cast<std::uint32_t>(spec.index));
  if (!spec.multipath.empty()) {
    const std::size_t nested = message.beginNested(RTA_MULTIPATH);
    for (int link : spec.multipath) {
      rtnexthop hop{};
      // The length covers the eight bytes of the struct alone, since no attributes follow a hop. A
      // reader steps from one hop to the next by this length.
      hop.rtnh_len = sizeof hop;
      hop.rtnh_ifindex = link;
      message.append(hop);
    }
    message.endNested(nested);
  }
  return message;
}

inline Bytes newRoute(const RouteSpec& spec = {}, std::uint16_t flags = 0) {
  return routeMessage(RTM_NEWROUTE, spec, flags).bytes();
}
inline Bytes delRoute(const RouteSpec& spec = {}) { return routeMessage(RTM_DELROUTE, spec).bytes(); }

inline Bytes done(std::uint32_t sequence, std::uint16_t flags = NLM_F_MULTI) {
  NetlinkMessage message(NLMSG_DONE, flags, sequence);
  // The payload is an int of zero, the status with which a dump reports that it ended well.
  message.append(0);
  return message.bytes();
}

// The kernel reports failures as negative errno values, such as -EPERM, and an acknowledgement as
// 0. The copy of the request's header inside the body stays zeroed, so an answer can be matched
// only by the sequence in its own header.
inline Bytes error(std::uint32_t sequence, int code) {
  NetlinkMessage message(NLMSG_ERROR, 0, sequence);
  nlmsgerr body{};
  body.error = code;
  message.append(body);
  return message.bytes();
}

// The header of a request the state asked to send.
inline nlmsghdr headerOf(const Bytes& request) { return readNetlinkFixed<nlmsghdr>(request).value_or(nlmsghdr{}); }

}  // namespace platform::net::testing
