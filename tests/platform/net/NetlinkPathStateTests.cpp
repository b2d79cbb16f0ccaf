/*
 * Feeds hand-built netlink datagrams to the path state, without any socket, and checks the status
 * it derives and the dump requests it asks for. The exchange under test is a loop: nextRequest
 * hands out one dump request, consume takes the datagrams, and an end message with the request's
 * sequence number frees the next request until the state is synced. The table-driven cases begin
 * with a synced, empty state and apply their datagrams in order. The plain tests at the end follow
 * the dump exchange itself through errors, overruns and interruptions.
 */
#include "platform/net/path/NetlinkPathState.hpp"

#include <gmock/gmock.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/platform/net/NetlinkTestMessages.hpp"

namespace platform::net {
namespace {

using namespace testing;

// Answers the state's dump requests with nothing but their ends, so it is
// synced with an empty world.
void finishDumps(NetlinkPathState& state) {
  while (auto request = state.nextRequest()) state.consume(done(headerOf(*request).nlmsg_seq));
}

// Gives each case an empty but synced state, so the status comes only from the datagrams of that
// case.
NetlinkPathState syncedState() {
  NetlinkPathState state;
  finishDumps(state);
  EXPECT_TRUE(state.isSynced());
  return state;
}

// These share the builders' default link, so they belong together; cases that need a second link
// give it index 3.
const Bytes ethernet = newLink();
const Bytes v4Address = newAddress();
const Bytes v4Default = newRoute();
const Bytes v4Prefix = newRoute({.destination = "192.0.2.0", .destinationLength = 24, .gateway = ""});
const Bytes v6Address = newAddress({.address = "2001:db8::2", .prefixLength = 64});
const Bytes v6Default = newRoute({.destination = "::", .gateway = "fe80::1"});
// Four messages in one datagram. It has to come after the constants it joins, because they are
// initialised in order of definition.
const Bytes v4Online = join({ethernet, v4Address, v4Prefix, v4Default});

struct StatusCase {
  std::string name;
  std::vector<Bytes> datagrams;
  PathStatus expected;
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

std::string caseName(const ::testing::TestParamInfo<StatusCase>& info) {
  std::string name;
  // Test names may hold only letters, digits and underscores, so "no address" becomes no_address,
  // and names in one suite must still differ after this. The cast is needed because isalnum is
  // undefined for negative char values.
  for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

class NetlinkPathStateStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(NetlinkPathStateStatusTest, StatusFollowsTheMessages) {
  auto state = syncedState();
  for (const auto& datagram : GetParam().datagrams) state.consume(datagram);
  EXPECT_EQ(toString(state.status()), toString(GetParam().expected));
}

// Bytes whose header claims more than the datagram holds.
Bytes truncated(Bytes message) {
  // The header still counts the eight bytes cut off. Nothing may follow such a message in its
  // datagram, or the following bytes would fill the gap.
  message.erase(message.end() - 8, message.end());
  return message;
}

// A message whose last attribute claims more than the message holds.
Bytes brokenAttribute(Bytes message) {
  const std::size_t last = message.size() - 8;  // the operational-state attribute
  // The attribute takes eight bytes: a four-byte header, one byte of state and padding.
  // Overwriting the first byte of its length turns 5 into 255 on a little-endian machine, far past
  // the end of the message.
  message[last] = 0xff;
  return message;
}

const LinkSpec down{.flags = 0, .operationalState = IF_OPER_DOWN};

// A link counts when it is up with carrier, is not loopback, and its operational state is up,
// unknown or absent. Going down and losing carrier differ in what happens to the routes: after a
// down, the returning link finds them dropped and the status stays unsatisfied, while after a
// carrier loss the same link message is enough to be online again. A delete of family AF_BRIDGE
// says only that a port left its bridge, so the link must stay.
INSTANTIATE_TEST_SUITE_P(
    Links, NetlinkPathStateStatusTest,
    ::testing::Values(
        StatusCase{"nothing known", {}, PathStatus::unsatisfied},
        StatusCase{"ethernet with address, prefix and default route", {v4Online}, PathStatus::satisfied},
        StatusCase{"each message in its own datagram", {ethernet, v4Address, v4Default}, PathStatus::satisfied},
        StatusCase{"link administratively down", {newLink(down), v4Address, v4Default}, PathStatus::unsatisfied},
        StatusCase{"link up without carrier",
                   {newLink({.flags = IFF_UP, .operationalState = IF_OPER_DOWN}), v4Address, v4Default},
                   PathStatus::unsatisfied},
        StatusCase{
            "carrier but dormant (authentication pending)",
            {newLink({.flags = IFF_UP | IFF_LOWER_UP, .operationalState = IF_OPER_DORMANT}), v4Address, v4Default},
            PathStatus::unsatisfied},
        StatusCase{"tun-like link: carrier, state unknown",
                   {newLink({.flags = IFF_UP | IFF_LOWER_UP | IFF_POINTOPOINT,
                             .operationalState = IF_OPER_UNKNOWN,
                             .type = ARPHRD_NONE}),
                    v4Address, v4Default},
                   PathStatus::satisfied},
        StatusCase{"link without an operational state attribute",
                   {newLink({.operationalState = std::nullopt}), v4Address, v4Default},
                   PathStatus::satisfied},
        StatusCase{"loopback only",
                   {loopback(), newAddress({.index = 1, .address = "127.0.0.1", .prefixLength = 8}),
                    newRoute({.destination = "127.0.0.0", .destinationLength = 8, .index = 1, .gateway = ""})},
                   PathStatus::unsatisfied},
        StatusCase{"link went down after being online", {v4Online, newLink(down)}, PathStatus::unsatisfied},
        StatusCase{"link deleted", {v4Online, delLink()}, PathStatus::unsatisfied},
        StatusCase{"bridge port leaving its bridge is not a deleted link",
                   {v4Online, delLink({.family = AF_BRIDGE})},
                   PathStatus::satisfied},
        // Taking a link down flushes its routes silently; back up, only the
        // routes the kernel announces again count.
        StatusCase{"routes forgotten across down and up", {v4Online, newLink(down), ethernet}, PathStatus::unsatisfied},
        StatusCase{"carrier lost and back keeps the routes",
                   {v4Online, newLink({.flags = IFF_UP, .operationalState = IF_OPER_DOWN}), ethernet},
                   PathStatus::satisfied}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Addresses, NetlinkPathStateStatusTest,
    ::testing::Values(
        StatusCase{"no address", {ethernet, v4Default}, PathStatus::unsatisfied},
        StatusCase{"address removed", {v4Online, delAddress()}, PathStatus::unsatisfied},
        StatusCase{"IPv4 link-local address",
                   {ethernet, newAddress({.address = "169.254.7.8", .prefixLength = 16}),
                    newRoute({.destination = "169.254.0.0", .destinationLength = 16, .gateway = ""})},
                   PathStatus::unsatisfied},
        StatusCase{"address of link scope",
                   {ethernet, newAddress({.scope = RT_SCOPE_LINK}), v4Prefix},
                   PathStatus::unsatisfied},
        StatusCase{"IPv6 only", {ethernet, v6Address, v6Default}, PathStatus::satisfied},
        StatusCase{
            "IPv6 address still tentative",
            {ethernet, newAddress({.address = "2001:db8::2", .prefixLength = 64, .flags = IFA_F_TENTATIVE}), v6Default},
            PathStatus::unsatisfied},
        StatusCase{"IPv6 address passed duplicate detection",
                   {ethernet, newAddress({.address = "2001:db8::2", .prefixLength = 64, .flags = IFA_F_TENTATIVE}),
                    v6Default, v6Address},
                   PathStatus::satisfied},
        StatusCase{
            "IPv6 address failed duplicate detection",
            {ethernet, newAddress({.address = "2001:db8::2", .prefixLength = 64, .flags = IFA_F_DADFAILED}), v6Default},
            PathStatus::unsatisfied},
        StatusCase{"IPv6 link-local address and route only",
                   {ethernet, newAddress({.address = "fe80::2", .prefixLength = 64, .scope = RT_SCOPE_LINK}),
                    newRoute({.destination = "fe80::", .destinationLength = 64, .gateway = ""})},
                   PathStatus::unsatisfied},
        StatusCase{"IPv4 address but only an IPv6 route", {ethernet, v4Address, v6Default}, PathStatus::unsatisfied},
        // IPv4 drops every route of a link whose last address goes, and the
        // routes that used an address as their source, without messages.
        StatusCase{
            "routes forgotten with the last address", {v4Online, delAddress(), v4Address}, PathStatus::unsatisfied},
        StatusCase{"route forgotten with its source address",
                   {ethernet, v4Address, newAddress({.address = "198.51.100.2"}),
                    newRoute({.preferredSource = "192.0.2.2"}), delAddress()},
                   PathStatus::unsatisfied}),
    caseName);

// A route counts with or without a gateway, and outside the main table too, as long as it leaves
// through a live link; for the multipath route over links 3 and 2, the live link 2 is enough. The
// replace case ends with link 3, which is down, as the only way out. With two defaults, the
// removal takes the one it matches and leaves the one with priority 100.
INSTANTIATE_TEST_SUITE_P(
    Routes, NetlinkPathStateStatusTest,
    ::testing::Values(
        StatusCase{"no route", {ethernet, newAddress({.prefixLength = 32})}, PathStatus::unsatisfied},
        StatusCase{"a prefix route without gateway is enough", {ethernet, v4Address, v4Prefix}, PathStatus::satisfied},
        StatusCase{"route removed", {ethernet, v4Address, v4Default, delRoute()}, PathStatus::unsatisfied},
        StatusCase{"only route leaves through another link that is down",
                   {ethernet, v4Address, newLink({.index = 3, .flags = 0, .operationalState = IF_OPER_DOWN}),
                    newRoute({.index = 3})},
                   PathStatus::unsatisfied},
        StatusCase{"unreachable default",
                   {ethernet, v4Address, newRoute({.index = 0, .gateway = "", .type = RTN_UNREACHABLE})},
                   PathStatus::unsatisfied},
        StatusCase{"multipath default with one live nexthop",
                   {ethernet, v4Address, newLink({.index = 3, .flags = 0, .operationalState = IF_OPER_DOWN}),
                    newRoute({.index = 0, .gateway = "", .multipath = {3, 2}})},
                   PathStatus::satisfied},
        StatusCase{"default replaced by one through a dead link",
                   {ethernet, v4Address, newLink({.index = 3, .flags = 0, .operationalState = IF_OPER_DOWN}), v4Default,
                    newRoute({.index = 3}, NLM_F_REPLACE)},
                   PathStatus::unsatisfied},
        StatusCase{"two defaults, one removed",
                   {ethernet, v4Address, v4Default, newRoute({.priority = 100}), delRoute()},
                   PathStatus::satisfied},
        StatusCase{
            "route in another table counts", {ethernet, v4Address, newRoute({.table = 1000})}, PathStatus::satisfied}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    BadInput, NetlinkPathStateStatusTest,
    ::testing::Values(
        StatusCase{
            "truncated message ends the datagram", {join({v4Online, truncated(newLink(down))})}, PathStatus::satisfied},
        StatusCase{"truncated message, later datagrams still read",
                   {join({ethernet, truncated(v4Address)}), v4Address, v4Default},
                   PathStatus::satisfied},
        StatusCase{
            "message with a broken attribute is skipped, the next one read",
            {join({v4Online, brokenAttribute(newLink(down)), newAddress({.address = "198.51.100.2"})}), delAddress()},
            PathStatus::satisfied},
        StatusCase{"address of the wrong size",
                   {ethernet, v4Default,
                    [] {
                      NetlinkMessage message(RTM_NEWADDR, 0);
                      message.append(ifaddrmsg{AF_INET, 24, 0, RT_SCOPE_UNIVERSE, 2});
                      // Two bytes where an IPv4 address takes four. Link and route are in place,
                      // so accepting it would show as satisfied.
                      message.addAttribute(IFA_LOCAL, std::uint16_t{7});
                      return message.bytes();
                    }()},
                   PathStatus::unsatisfied},
        StatusCase{"header too short for its kind",
                   {ethernet, v4Default,
                    [] {
                      NetlinkMessage message(RTM_NEWADDR, 0);
                      // Four bytes where ifaddrmsg takes eight, so the interface index is missing.
                      message.append(std::uint32_t{AF_INET});
                      return message.bytes();
                    }()},
                   PathStatus::unsatisfied},
        StatusCase{"garbage bytes", {Bytes{1, 2, 3}, Bytes(64, 0xff), Bytes(16, 0)}, PathStatus::unsatisfied}),
    caseName);

TEST(NetlinkPathStateTest, DumpsLinksThenAddressesThenRoutes) {
  NetlinkPathState state;
  std::vector<std::uint16_t> asked;
  std::uint32_t lastSequence = 0;
  const std::vector<Bytes> replies = {ethernet, v4Address, v4Default};
  for (const auto& reply : replies) {
    auto request = state.nextRequest();
    ASSERT_TRUE(request);
    const auto header = headerOf(*request);
    EXPECT_EQ(header.nlmsg_len, request->size());
    EXPECT_EQ(header.nlmsg_flags, NLM_F_REQUEST | NLM_F_DUMP);
    // Growing numbers let the state tell the end of this dump from a late end of an earlier one.
    EXPECT_GT(header.nlmsg_seq, lastSequence);
    lastSequence = header.nlmsg_seq;
    asked.push_back(header.nlmsg_type);
    // One dump at a time: nothing more until this one ends.
    EXPECT_FALSE(state.nextRequest());
    EXPECT_FALSE(state.isSynced());
    state.consume(join({reply, done(header.nlmsg_seq - 1)}));  // a stale end changes nothing
    EXPECT_FALSE(state.nextRequest());
    state.consume(done(header.nlmsg_seq));
  }
  EXPECT_EQ(asked, (std::vector<std::uint16_t>{RTM_GETLINK, RTM_GETADDR, RTM_GETROUTE}));
  EXPECT_TRUE(state.isSynced());
  EXPECT_FALSE(state.nextRequest());
  EXPECT_EQ(state.status(), PathStatus::satisfied);
}

TEST(NetlinkPathStateTest, AFailedDumpPartIsPassedOver) {
  NetlinkPathState state;
  auto links = state.nextRequest();
  // The error ends this part as a done message would, so the next request asks for addresses and
  // not for links again.
  state.consume(error(headerOf(*links).nlmsg_seq, -EBUSY));
  auto addresses = state.nextRequest();
  ASSERT_TRUE(addresses);
  EXPECT_EQ(headerOf(*addresses).nlmsg_type, RTM_GETADDR);
}

TEST(NetlinkPathStateTest, AnUnsentRequestIsHandedOutAgain) {
  NetlinkPathState state;
  ASSERT_TRUE(state.nextRequest());
  // Without this call the state would take the dump as running and hand out nothing, as the
  // dump-order test shows.
  state.requestFailed();
  auto again = state.nextRequest();
  ASSERT_TRUE(again);
  EXPECT_EQ(headerOf(*again).nlmsg_type, RTM_GETLINK);
}

TEST(NetlinkPathStateTest, OverrunRedumpsEverything) {
  auto state = syncedState();
  state.consume(v4Online);
  ASSERT_EQ(state.status(), PathStatus::satisfied);

  // The lost messages took the link away; only the new dump can tell.
  state.overrun();
  EXPECT_FALSE(state.isSynced());
  // Begins with links again, since any kind of message may be among the lost ones.
  auto request = state.nextRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(headerOf(*request).nlmsg_type, RTM_GETLINK);
  // The new dumps name nothing, so what was known before must go; keeping it would leave the
  // status satisfied.
  state.consume(done(headerOf(*request).nlmsg_seq));
  finishDumps(state);
  EXPECT_TRUE(state.isSynced());
  EXPECT_EQ(state.status(), PathStatus::unsatisfied);
}

TEST(NetlinkPathStateTest, OverrunDuringADumpRedumpsOnceItEnds) {
  NetlinkPathState state;
  auto links = state.nextRequest();
  // Half a dump arrives before the overrun, and link 3 from it must not survive into the next one.
  state.consume(join({newLink({.index = 3}), ethernet}));
  state.overrun();
  // The kernel refuses a second dump while one runs.
  EXPECT_FALSE(state.nextRequest());
  state.consume(done(headerOf(*links).nlmsg_seq));
  auto again = state.nextRequest();
  ASSERT_TRUE(again);
  EXPECT_EQ(headerOf(*again).nlmsg_type, RTM_GETLINK);

  // Link 3 is gone in the new dump, so a route through it does not count.
  state.consume(join({ethernet, done(headerOf(*again).nlmsg_seq)}));
  auto addresses = state.nextRequest();
  // Address and route both sit on link 3, so a link left over from the first dump would make the
  // status satisfied.
  state.consume(join({newAddress({.index = 3}), done(headerOf(*addresses).nlmsg_seq)}));
  auto routes = state.nextRequest();
  state.consume(join({newRoute({.index = 3}), done(headerOf(*routes).nlmsg_seq)}));
  EXPECT_TRUE(state.isSynced());
  EXPECT_EQ(state.status(), PathStatus::unsatisfied);
}

TEST(NetlinkPathStateTest, InterruptedDumpStartsOver) {
  NetlinkPathState state;
  auto links = state.nextRequest();
  const auto sequence = headerOf(*links).nlmsg_seq;
  // The kernel sets NLM_F_DUMP_INTR when its tables changed during a dump, so the parts may not
  // fit together. One flagged message is enough: even with the right end, links are requested
  // again instead of addresses.
  state.consume(join({linkMessage(RTM_NEWLINK, {}, NLM_F_MULTI | NLM_F_DUMP_INTR, sequence).bytes(), done(sequence)}));
  auto again = state.nextRequest();
  ASSERT_TRUE(again);
  EXPECT_EQ(headerOf(*again).nlmsg_type, RTM_GETLINK);
}

TEST(NetlinkPathStateTest, NothingBeyondTheDumpWhileSynced) {
  auto state = syncedState();
  // With no dump running, a stray end and a stray error must neither start a dump nor undo the
  // sync, and the messages before them in the datagram still count.
  state.consume(join({v4Online, done(0), error(0, -EINVAL)}));
  EXPECT_FALSE(state.nextRequest());
  EXPECT_TRUE(state.isSynced());
  EXPECT_EQ(state.status(), PathStatus::satisfied);
}

}  // namespace
}  // namespace platform::net
