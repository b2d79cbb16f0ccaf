#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Standard alphabet with "=" padding.
std::string base64Encode(std::span<const std::uint8_t> bytes);
std::string base64Encode(std::string_view bytes);

// Strict: no whitespace or line breaks, a length that is a multiple of 4,
// correct padding, and zero bits in the unused tail of the last character.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

// URL-safe alphabet ("-" and "_"), written without padding.
std::string base64UrlEncode(std::span<const std::uint8_t> bytes);

// Accepts the text with or without its padding (JWT segments carry none);
// rejects the standard alphabet's "+" and "/" and impossible lengths.
std::optional<std::vector<std::uint8_t>> base64UrlDecode(std::string_view text);

}  // namespace platform
