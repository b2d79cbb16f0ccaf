/*
 * Wraps libuuid so that identifiers travel as a plain 16-byte array. Generating and parsing both
 * fill a uuid_t first and copy it into Bytes, while printing and hashing read the stored bytes
 * directly.
 */
#include "platform/foundation/UUID.hpp"

#include <uuid/uuid.h>

#include <cstring>

namespace platform {

namespace {

// libuuid's uuid_t is an array of unsigned char, the same layout as Bytes.
static_assert(sizeof(uuid_t) == sizeof(UUID::Bytes));

constexpr std::size_t textLength = 36;

}  // namespace

UUID UUID::make() {
  uuid_t raw;
  uuid_generate_random(raw);
  Bytes bytes;
  std::memcpy(bytes.data(), raw, bytes.size());
  return UUID(bytes);
}

std::optional<UUID> UUID::parse(std::string_view text) {
  if (text.size() != textLength) {
    return std::nullopt;
  }
  // uuid_parse reads up to a terminating zero, which a string_view need not have.
  const std::string terminated(text);
  uuid_t raw;
  if (uuid_parse(terminated.c_str(), raw) != 0) {
    return std::nullopt;
  }
  Bytes bytes;
  std::memcpy(bytes.data(), raw, bytes.size());
  return UUID(bytes);
}

std::string UUID::uuidString() const {
  // The extra byte takes the zero that libuuid writes after the 36 characters; the returned string
  // leaves it out.
  char text[textLength + 1];
  uuid_unparse_upper(bytes_.data(), text);
  return std::string(text, textLength);
}

std::string UUID::lowercaseString() const {
  char text[textLength + 1];
  uuid_unparse_lower(bytes_.data(), text);
  return std::string(text, textLength);
}

}  // namespace platform

std::size_t std::hash<platform::UUID>::operator()(const platform::UUID& uuid) const noexcept {
  // Identifiers are random in practice; folding the two halves is enough.
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  std::memcpy(&high, uuid.bytes().data(), sizeof high);
  std::memcpy(&low, uuid.bytes().data() + sizeof high, sizeof low);
  // The odd multiplier keeps identifiers with two equal halves from all folding to 0, as a bare
  // XOR would make them.
  return static_cast<std::size_t>(high ^ (low * 0x9E3779B97F4A7C15ull));
}
