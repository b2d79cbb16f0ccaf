// Feeds arbitrary datagrams to the rtnetlink path state: each is a two-byte
// little-endian length and that many bytes, its top bit standing for an
// overrun before it. The state must never read past a datagram, and every
// request it asks for must be one well-formed dump message.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/net/path/NetlinkMessage.hpp"
#include "platform/net/path/NetlinkPathState.hpp"

namespace {

void checkRequest(platform::net::NetlinkPathState& state) {
  auto request = state.nextRequest();
  if (!request) return;
  int messages = 0;
  const bool framed = platform::net::forEachNetlinkMessage(*request, [&](const platform::net::NetlinkView& view) {
    ++messages;
    const auto type = view.header.nlmsg_type;
    if (type != RTM_GETLINK && type != RTM_GETADDR && type != RTM_GETROUTE) __builtin_trap();
    if (view.header.nlmsg_flags != (NLM_F_REQUEST | NLM_F_DUMP)) __builtin_trap();
  });
  if (!framed || messages != 1) __builtin_trap();
  // One dump at a time.
  if (state.nextRequest()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  platform::net::NetlinkPathState state;
  checkRequest(state);
  while (input.size() >= 2) {
    const unsigned prefix = input[0] | (input[1] << 8);
    input = input.subspan(2);
    if (prefix & 0x8000) state.overrun();
    const std::size_t length = std::min<std::size_t>(prefix & 0x7fff, input.size());
    state.consume(input.first(length));
    input = input.subspan(length);
    checkRequest(state);
    const auto status = state.status();
    if (status != platform::net::PathStatus::satisfied && status != platform::net::PathStatus::unsatisfied) {
      __builtin_trap();
    }
  }
  return 0;
}
