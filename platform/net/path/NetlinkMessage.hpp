#pragma once

#include <linux/netlink.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform::net {

// Builds one netlink message: the header, a fixed family header, then
// attributes (nested ones too), each padded to four bytes.
class NetlinkMessage {
public:
  NetlinkMessage(std::uint16_t type, std::uint16_t flags, std::uint32_t sequence = 0);

  template <typename Fixed>
  requires std::is_trivially_copyable_v<Fixed> NetlinkMessage& append(const Fixed& fixed) {
    appendBytes({reinterpret_cast<const std::uint8_t*>(&fixed), sizeof fixed});
    return *this;
  }
  NetlinkMessage& addAttribute(std::uint16_t type, std::span<const std::uint8_t> payload);
  // A NUL-terminated string, as the kernel expects names.
  NetlinkMessage& addAttribute(std::uint16_t type, std::string_view text);
  template <typename Value>
  requires(std::is_trivially_copyable_v<Value> &&
           !std::is_array_v<Value>) NetlinkMessage& addAttribute(std::uint16_t type, const Value& value) {
    return addAttribute(type, std::span(reinterpret_cast<const std::uint8_t*>(&value), sizeof value));
  }

  // Attributes added until endNested() go inside this one.
  std::size_t beginNested(std::uint16_t type);
  void endNested(std::size_t start);

  std::vector<std::uint8_t> bytes() const;

private:
  void appendBytes(std::span<const std::uint8_t> data);
  void storeLength(std::size_t at, std::size_t length, std::size_t width);

  std::vector<std::uint8_t> bytes_;
};

// One message read from a buffer: its header and what follows the header.
struct NetlinkView {
  nlmsghdr header{};
  std::span<const std::uint8_t> payload;
};

// Walks the messages in one datagram. Stops at the first header whose length
// does not fit; returns false when it had to stop early.
bool forEachNetlinkMessage(std::span<const std::uint8_t> bytes, const std::function<void(const NetlinkView&)>& visit);

// Walks the attributes of one message (or of a nested attribute). Returns
// false when an attribute's length does not fit; the nested-flag bits are
// masked off the type.
bool forEachNetlinkAttribute(std::span<const std::uint8_t> bytes,
                             const std::function<void(std::uint16_t type, std::span<const std::uint8_t>)>& visit);

// Copies a fixed header out of the bytes (they need not be aligned); nothing
// when they are too short.
template <typename Fixed>
requires std::is_trivially_copyable_v<Fixed> std::optional<Fixed> readNetlinkFixed(
    std::span<const std::uint8_t> bytes) {
  if (bytes.size() < sizeof(Fixed)) return std::nullopt;
  Fixed fixed;
  std::memcpy(&fixed, bytes.data(), sizeof fixed);
  return fixed;
}

// The attributes behind a fixed header, or nothing when the header does not fit.
template <typename Fixed>
std::optional<std::span<const std::uint8_t>> netlinkAttributesAfter(std::span<const std::uint8_t> payload) {
  constexpr std::size_t offset = (sizeof(Fixed) + 3) & ~std::size_t{3};
  if (payload.size() < sizeof(Fixed)) return std::nullopt;
  return payload.size() < offset ? std::span<const std::uint8_t>{} : payload.subspan(offset);
}

}  // namespace platform::net
