#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::crypto {

// AES-CBC decryption with PKCS#7 padding. The key length picks AES-128, -192 or
// -256 (16, 24 or 32 bytes); the initialisation vector must be one block (16
// bytes). Nothing on a wrong key or vector length, a cipher text that is not
// whole blocks, or bad padding.
std::optional<std::vector<std::uint8_t>> aesCbcDecrypt(std::span<const std::uint8_t> key,
                                                       std::span<const std::uint8_t> iv,
                                                       std::span<const std::uint8_t> cipherText);

}  // namespace platform::crypto
