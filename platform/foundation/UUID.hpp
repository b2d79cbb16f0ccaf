#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A 128-bit universally unique identifier.
class UUID {
public:
  using Bytes = std::array<std::uint8_t, 16>;

  // A fresh random (version 4) identifier.
  static UUID make();
  // The 36-character hyphenated form, in either case.
  static std::optional<UUID> parse(std::string_view text);

  // Upper case, the form the library stores and sends.
  std::string uuidString() const;
  std::string lowercaseString() const;
  const Bytes& bytes() const { return bytes_; }

  bool operator==(const UUID&) const = default;

private:
  explicit UUID(const Bytes& bytes) : bytes_(bytes) {}

  Bytes bytes_;
};

}  // namespace platform

template <>
struct std::hash<platform::UUID> {
  std::size_t operator()(const platform::UUID& uuid) const noexcept;
};
