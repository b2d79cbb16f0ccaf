/*
 * Declares one-call SHA-1 over bytes or text, giving the 20 raw digest bytes.
 */
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform::crypto {

using Sha1Digest = std::array<std::uint8_t, 20>;

Sha1Digest sha1(std::span<const std::uint8_t> bytes);
Sha1Digest sha1(std::string_view text);

}  // namespace platform::crypto
