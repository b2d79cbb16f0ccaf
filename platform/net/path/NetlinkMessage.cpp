/*
 * Encodes netlink requests into a growing byte vector and walks received bytes back into headers,
 * payloads and attributes. The constructor writes the message header first, and whatever is
 * appended later is zero-padded, so the next piece starts on a four-byte boundary. Lengths are
 * filled in late: an attribute's once its content is in place, the message's only in the copy that
 * bytes() returns. Both walkers check a length against the bytes left before they hand out a view
 * into the caller's buffer.
 */
#include "platform/net/path/NetlinkMessage.hpp"

#include <algorithm>
#include <cstddef>

namespace platform::net {

namespace {

constexpr std::size_t align4(std::size_t length) { return (length + 3) & ~std::size_t{3}; }
constexpr std::size_t headerLength = align4(sizeof(nlmsghdr));
constexpr std::size_t attributeHeaderLength = align4(sizeof(nlattr));

}  // namespace

NetlinkMessage::NetlinkMessage(std::uint16_t type, std::uint16_t flags, std::uint32_t sequence) {
  nlmsghdr header{};
  header.nlmsg_type = type;
  header.nlmsg_flags = flags;
  header.nlmsg_seq = sequence;
  append(header);
}

void NetlinkMessage::appendBytes(std::span<const std::uint8_t> data) {
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  // Padding the whole vector pads just the new data, as the vector was aligned before the insert:
  // 16 bytes plus 5 make 21, resized to 24.
  bytes_.resize(align4(bytes_.size()), 0);
}

void NetlinkMessage::storeLength(std::size_t at, std::size_t length, std::size_t width) {
  if (width == sizeof(std::uint32_t)) {
    const auto value = static_cast<std::uint32_t>(length);
    std::memcpy(bytes_.data() + at, &value, sizeof value);
  } else {
    const auto value = static_cast<std::uint16_t>(length);
    std::memcpy(bytes_.data() + at, &value, sizeof value);
  }
}

NetlinkMessage& NetlinkMessage::addAttribute(std::uint16_t type, std::span<const std::uint8_t> payload) {
  const std::size_t start = beginNested(type);
  appendBytes(payload);
  // The attribute's length counts its payload, not the padding behind it.
  storeLength(start, attributeHeaderLength + payload.size(), sizeof(std::uint16_t));
  return *this;
}

NetlinkMessage& NetlinkMessage::addAttribute(std::uint16_t type, std::string_view text) {
  std::vector<std::uint8_t> terminated(text.begin(), text.end());
  terminated.push_back(0);
  return addAttribute(type, std::span<const std::uint8_t>(terminated));
}

std::size_t NetlinkMessage::beginNested(std::uint16_t type) {
  const std::size_t start = bytes_.size();
  nlattr attribute{};
  attribute.nla_type = type;
  append(attribute);
  return start;
}

// The length runs from the attribute's own header to the current end, inner padding included.
// nla_len is the first field of nlattr, so start addresses it directly.
void NetlinkMessage::endNested(std::size_t start) { storeLength(start, bytes_.size() - start, sizeof(std::uint16_t)); }

std::vector<std::uint8_t> NetlinkMessage::bytes() const {
  auto bytes = bytes_;
  const auto length = static_cast<std::uint32_t>(bytes.size());
  std::memcpy(bytes.data() + offsetof(nlmsghdr, nlmsg_len), &length, sizeof length);
  return bytes;
}

bool forEachNetlinkMessage(std::span<const std::uint8_t> bytes, const std::function<void(const NetlinkView&)>& visit) {
  while (bytes.size() >= headerLength) {
    NetlinkView view;
    view.header = *readNetlinkFixed<nlmsghdr>(bytes);
    const std::size_t length = view.header.nlmsg_len;
    // A length below the header size would wrap the subtraction below, and a zero length would
    // never advance the loop.
    if (length < headerLength || length > bytes.size()) return false;
    view.payload = bytes.subspan(headerLength, length - headerLength);
    visit(view);
    // The last message may come without its padding: with 21 bytes left and a length of 21, align4
    // gives 24 and min cuts the step back to 21.
    bytes = bytes.subspan(std::min(align4(length), bytes.size()));
  }
  return bytes.empty();
}

bool forEachNetlinkAttribute(std::span<const std::uint8_t> bytes,
                             const std::function<void(std::uint16_t type, std::span<const std::uint8_t>)>& visit) {
  while (bytes.size() >= attributeHeaderLength) {
    const auto attribute = *readNetlinkFixed<nlattr>(bytes);
    const std::size_t length = attribute.nla_len;
    if (length < attributeHeaderLength || length > bytes.size()) return false;
    visit(static_cast<std::uint16_t>(attribute.nla_type & NLA_TYPE_MASK),
          bytes.subspan(attributeHeaderLength, length - attributeHeaderLength));
    bytes = bytes.subspan(std::min(align4(length), bytes.size()));
  }
  // Fewer than four bytes left over can only be padding.
  return true;
}

}  // namespace platform::net
