/*
 * Mirrors the kernel's links, addresses and routes in three maps and derives one status from them.
 * The owner alternates nextRequest() and consume(): each request dumps one table, and the message
 * that ends the dump moves the phase from links to addresses, routes and then synced. Change
 * messages go into the same maps, during a dump as well as after it. One dump at most is in
 * flight, recognised by its sequence number. Lost messages or an interrupted dump lead to a
 * restart from empty maps, held back until a running dump has ended.
 */
#include "platform/net/path/NetlinkPathState.hpp"

#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

#include "platform/net/path/NetlinkMessage.hpp"

namespace platform::net {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::optional<std::uint32_t> readU32(std::span<const std::uint8_t> payload) {
  return readNetlinkFixed<std::uint32_t>(payload);
}

// Any family but AF_INET is taken to need 16 bytes, so callers let only the two IP families
// through first.
bool hasAddressSize(std::uint8_t family, std::span<const std::uint8_t> address) {
  return address.size() == (family == AF_INET ? 4u : 16u);
}

// Inside 169.254.0.0/16 or fe80::/10 (with at least that many prefix bits).
bool isLinkLocal(std::uint8_t family, const Bytes& address, unsigned prefixLength = 128) {
  if (family == AF_INET) return prefixLength >= 16 && address.size() == 4 && address[0] == 169 && address[1] == 254;
  // The mask keeps the top two bits of the second byte, so fe80 to febf match. A route to fe80::/9
  // reaches beyond that range and fails the prefix test; a default route, whose destination is
  // empty, fails the size test.
  return prefixLength >= 10 && address.size() == 16 && address[0] == 0xfe && (address[1] & 0xc0) == 0x80;
}

// Drivers that do not track an operational state (tun, dummy) leave it
// unknown; their carrier flag then decides.
bool isOperational(std::optional<std::uint8_t> state) {
  return !state || *state == IF_OPER_UP || *state == IF_OPER_UNKNOWN;
}

// Collects the interface index of each next hop. rtnh_len also spans the attributes nested behind
// a hop, such as its gateway, so stepping by it skips them. One length that does not fit rejects
// the whole list.
std::optional<std::vector<int>> multipathLinks(std::span<const std::uint8_t> payload) {
  std::vector<int> links;
  while (payload.size() >= sizeof(rtnexthop)) {
    const auto hop = *readNetlinkFixed<rtnexthop>(payload);
    if (hop.rtnh_len < sizeof(rtnexthop) || hop.rtnh_len > payload.size()) return std::nullopt;
    links.push_back(hop.rtnh_ifindex);
    payload = payload.subspan(std::min<std::size_t>(RTNH_ALIGN(hop.rtnh_len), payload.size()));
  }
  return links;
}

std::vector<std::uint8_t> dumpRequest(std::uint16_t type, std::uint32_t sequence) {
  NetlinkMessage message(type, NLM_F_REQUEST | NLM_F_DUMP, sequence);
  // Every family: IPv4 and IPv6 addresses and routes come in one dump each.
  switch (type) {
    case RTM_GETLINK: message.append(ifinfomsg{}); break;
    case RTM_GETADDR: message.append(ifaddrmsg{}); break;
    default: message.append(rtmsg{}); break;
  }
  return message.bytes();
}

}  // namespace

void NetlinkPathState::consume(std::span<const std::uint8_t> datagram) {
  forEachNetlinkMessage(datagram, [this](const NetlinkView& message) {
    // A closing message with another number, such as one left from an earlier request, must not
    // advance the phase.
    const bool answersDump = requestInFlight_ && message.header.nlmsg_seq == sequence_;
    // The content changed while the kernel was dumping it.
    if (answersDump && (message.header.nlmsg_flags & NLM_F_DUMP_INTR)) restartPending_ = true;
    switch (message.header.nlmsg_type) {
      case NLMSG_DONE:
      case NLMSG_ERROR:
        // A failed dump leaves its table to the change messages rather than
        // asking again and again.
        if (answersDump) finishDump();
        // Leaves only this visit; the walk goes on with the next message in the datagram.
        return;
      case NLMSG_OVERRUN: overrun(); return;
      default: apply(message.header.nlmsg_type, message.header.nlmsg_flags, message.payload);
    }
  });
}

void NetlinkPathState::apply(std::uint16_t type, std::uint16_t flags, std::span<const std::uint8_t> payload) {
  switch (type) {
    case RTM_NEWLINK: applyLink(true, payload); break;
    case RTM_DELLINK: applyLink(false, payload); break;
    case RTM_NEWADDR: applyAddress(true, payload); break;
    case RTM_DELADDR: applyAddress(false, payload); break;
    case RTM_NEWROUTE: applyRoute(true, flags, payload); break;
    case RTM_DELROUTE: applyRoute(false, flags, payload); break;
    default: break;
  }
}

void NetlinkPathState::applyLink(bool added, std::span<const std::uint8_t> payload) {
  const auto header = readNetlinkFixed<ifinfomsg>(payload);
  const auto attributes = netlinkAttributesAfter<ifinfomsg>(payload);
  // Bridge ports come as their own family; their delete message only means
  // the port left the bridge.
  if (!header || !attributes || header->ifi_family != AF_UNSPEC || header->ifi_index <= 0) return;
  Link link;
  link.flags = header->ifi_flags;
  link.loopback = (header->ifi_flags & IFF_LOOPBACK) || header->ifi_type == ARPHRD_LOOPBACK;
  const bool parsed =
      forEachNetlinkAttribute(*attributes, [&](std::uint16_t type, std::span<const std::uint8_t> value) {
        if (type == IFLA_OPERSTATE && !value.empty()) link.operationalState = value[0];
      });
  if (!parsed) return;

  const int index = header->ifi_index;
  if (!added) {
    dropLink(index);
    return;
  }
  // Taking a link down flushes its routes without a message for each.
  auto known = links_.find(index);
  // Compares with the stored flags, so it has to run before the record is overwritten below.
  if (known != links_.end() && (known->second.flags & IFF_UP) && !(link.flags & IFF_UP)) {
    dropRoutesVia(index, std::nullopt);
  }
  // Replaces the whole record: a message without IFLA_OPERSTATE resets the state to unknown, and
  // the flags decide.
  links_[index] = link;
}

void NetlinkPathState::applyAddress(bool added, std::span<const std::uint8_t> payload) {
  const auto header = readNetlinkFixed<ifaddrmsg>(payload);
  const auto attributes = netlinkAttributesAfter<ifaddrmsg>(payload);
  if (!header || !attributes || header->ifa_index == 0) return;
  const std::uint8_t family = header->ifa_family;
  if (family != AF_INET && family != AF_INET6) return;

  Bytes address, local;
  std::uint32_t flags = header->ifa_flags;
  bool sizesFit = true;
  const bool parsed =
      forEachNetlinkAttribute(*attributes, [&](std::uint16_t type, std::span<const std::uint8_t> value) {
        if (type == IFA_ADDRESS || type == IFA_LOCAL) {
          // Accumulates, so a later attribute of the right size cannot hide an earlier mismatch.
          sizesFit = sizesFit && hasAddressSize(family, value);
          (type == IFA_ADDRESS ? address : local).assign(value.begin(), value.end());
        } else if (type == IFA_FLAGS) {
          // The header's flag field has only eight bits; this attribute carries all 32 and takes
          // precedence when it is readable.
          flags = readU32(value).value_or(flags);
        }
      });
  // IFA_ADDRESS is the peer on point-to-point links; IFA_LOCAL is ours.
  Bytes own = local.empty() ? address : local;
  if (!parsed || !sizesFit || own.empty()) return;

  const int link = static_cast<int>(header->ifa_index);
  AddressKey key{link, family, own, header->ifa_prefixlen};
  if (added) {
    // Unusable addresses are stored as false rather than left out, because hasAddress() must still
    // count them. A tentative address announced again after duplicate detection has the same key,
    // so its entry turns from false to true. Scope numbers rise as the reach narrows, so the
    // comparison shuts out link and host scope.
    addresses_[key] = !(flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED)) && header->ifa_scope < RT_SCOPE_LINK &&
                      !isLinkLocal(family, own);
    return;
  }
  // Erased first, so that hasAddress() below sees only the addresses that remain.
  addresses_.erase(key);
  // IPv4 flushes the routes that used the address as their source, and all
  // routes of a link once its last address is gone, without messages.
  if (family == AF_INET) {
    dropRoutesFrom(own);
    if (!hasAddress(link, AF_INET)) dropRoutesVia(link, AF_INET);
  }
}

void NetlinkPathState::applyRoute(bool added, std::uint16_t flags, std::span<const std::uint8_t> payload) {
  const auto header = readNetlinkFixed<rtmsg>(payload);
  const auto attributes = netlinkAttributesAfter<rtmsg>(payload);
  if (!header || !attributes) return;
  const std::uint8_t family = header->rtm_family;
  if (family != AF_INET && family != AF_INET6) return;

  RouteKey key;
  key.family = family;
  key.table = header->rtm_table;
  key.destinationLength = header->rtm_dst_len;
  key.tos = header->rtm_tos;
  Route route;
  bool valid = true;
  const bool parsed =
      forEachNetlinkAttribute(*attributes, [&](std::uint16_t type, std::span<const std::uint8_t> value) {
        switch (type) {
          // The header's table field has eight bits, so larger table numbers arrive only in this
          // attribute.
          case RTA_TABLE: key.table = readU32(value).value_or(key.table); break;
          case RTA_PRIORITY: key.priority = readU32(value).value_or(0); break;
          case RTA_OIF: key.link = static_cast<int>(readU32(value).value_or(0)); break;
          case RTA_DST:
            valid = valid && hasAddressSize(family, value);
            key.destination.assign(value.begin(), value.end());
            break;
          case RTA_GATEWAY: key.gateway.assign(value.begin(), value.end()); break;
          case RTA_PREFSRC: route.preferredSource.assign(value.begin(), value.end()); break;
          case RTA_MULTIPATH:
            if (auto links = multipathLinks(value)) {
              route.links = std::move(*links);
            } else {
              valid = false;
            }
            break;
          default: break;
        }
      });
  if (!parsed || !valid) return;

  if (!added) {
    // Erasing comes before the filters below; a route they kept out is simply not found here.
    routes_.erase(key);
    return;
  }
  // Link and gateway are part of the key, so a replacement that changes either would not overwrite
  // the old entry. When a default route moves from link 2 to link 3, the entry for link 2 would
  // stay and could keep the path satisfied. The old entry goes even if the new route is then
  // filtered out.
  if (flags & NLM_F_REPLACE) {
    std::erase_if(routes_, [&](const auto& entry) {
      const RouteKey& other = entry.first;
      return std::tie(other.family, other.table, other.destination, other.destinationLength, other.tos,
                      other.priority) ==
             std::tie(key.family, key.table, key.destination, key.destinationLength, key.tos, key.priority);
    });
  }
  // Appended after the walk because RTA_MULTIPATH assigns the whole list; this way the order of
  // the two attributes does not matter. Zero means no single link was named.
  if (key.link > 0) route.links.push_back(key.link);
  // Routes that cannot satisfy the path never enter the map, so status() has only their links and
  // family to check.
  const bool counts = header->rtm_type == RTN_UNICAST && !(header->rtm_flags & RTM_F_CLONED) && !route.links.empty() &&
                      !isLinkLocal(family, key.destination, key.destinationLength);
  if (counts) routes_[key] = std::move(route);
}

void NetlinkPathState::dropLink(int link) {
  links_.erase(link);
  std::erase_if(addresses_, [link](const auto& entry) { return entry.first.link == link; });
  dropRoutesVia(link, std::nullopt);
}

// Takes the link out of each matching route and erases a route once none is left: one over links 2
// and 3 loses 2 and stays on 3. Without a family, both are matched.
void NetlinkPathState::dropRoutesVia(int link, std::optional<std::uint8_t> family) {
  for (auto it = routes_.begin(); it != routes_.end();) {
    auto& links = it->second.links;
    if (!family || it->first.family == *family) std::erase(links, link);
    // Routes of the other family reach this test too, but applyRoute() stores none without links,
    // so they stay.
    it = links.empty() ? routes_.erase(it) : std::next(it);
  }
}

void NetlinkPathState::dropRoutesFrom(const Bytes& source) {
  std::erase_if(routes_, [&](const auto& entry) {
    return entry.first.family == AF_INET && entry.second.preferredSource == source;
  });
}

// Counts unusable addresses as well: an IPv4 link-local address still keeps the link's routes from
// being flushed.
bool NetlinkPathState::hasAddress(int link, std::uint8_t family) const {
  return std::any_of(addresses_.begin(), addresses_.end(),
                     [&](const auto& entry) { return entry.first.link == link && entry.first.family == family; });
}

bool NetlinkPathState::isUsableLink(int link) const {
  auto found = links_.find(link);
  // Addresses and links arrive in separate messages, so an address may name a link that is not in
  // the map.
  if (found == links_.end()) return false;
  const Link& info = found->second;
  return !info.loopback && (info.flags & IFF_UP) && (info.flags & (IFF_RUNNING | IFF_LOWER_UP)) &&
         isOperational(info.operationalState);
}

PathStatus NetlinkPathState::status() const {
  // Pairing link with family keeps the two protocols apart: if link 2 has a usable IPv4 address
  // but only an IPv6 route, the set holds {2, AF_INET}, the lookup of {2, AF_INET6} fails and the
  // path is unsatisfied.
  std::set<std::pair<int, std::uint8_t>> carriers;  // link and family with a usable address
  for (const auto& [key, usable] : addresses_) {
    if (usable && isUsableLink(key.link)) carriers.emplace(key.link, key.family);
  }
  for (const auto& [key, route] : routes_) {
    for (int link : route.links) {
      if (carriers.contains({link, key.family})) return PathStatus::satisfied;
    }
  }
  return PathStatus::unsatisfied;
}

void NetlinkPathState::overrun() {
  // Clearing the maps at once would let the rest of the running dump fill them, and its closing
  // message would then advance the new round.
  if (requestInFlight_) {
    restartPending_ = true;
  } else {
    restart();
  }
}

// Does not touch requestInFlight_; both callers get here only when it is false, so nextRequest()
// can ask for links right away.
void NetlinkPathState::restart() {
  links_.clear();
  addresses_.clear();
  routes_.clear();
  phase_ = Phase::links;
  restartPending_ = false;
}

void NetlinkPathState::finishDump() {
  requestInFlight_ = false;
  if (restartPending_) {
    restart();
    return;
  }
  switch (phase_) {
    case Phase::links: phase_ = Phase::addresses; break;
    case Phase::addresses: phase_ = Phase::routes; break;
    case Phase::routes:
    case Phase::synced: phase_ = Phase::synced; break;
  }
}

std::optional<std::vector<std::uint8_t>> NetlinkPathState::nextRequest() {
  if (requestInFlight_ || phase_ == Phase::synced) return std::nullopt;
  // Set before anything is sent, so the caller must report a failed send through requestFailed();
  // otherwise no further request is handed out.
  requestInFlight_ = true;
  ++sequence_;
  switch (phase_) {
    case Phase::links: return dumpRequest(RTM_GETLINK, sequence_);
    case Phase::addresses: return dumpRequest(RTM_GETADDR, sequence_);
    default: return dumpRequest(RTM_GETROUTE, sequence_);
  }
}

// The phase stays as it is, so the same table is requested again, under a new sequence number.
void NetlinkPathState::requestFailed() { requestInFlight_ = false; }

// Callers check this before trusting status(), which reads the maps as they stand: just after a
// restart they are empty and would give unsatisfied.
bool NetlinkPathState::isSynced() const { return phase_ == Phase::synced && !restartPending_; }

}  // namespace platform::net
