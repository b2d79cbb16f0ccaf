/*
 * Draws random bytes from OpenSSL and builds 32-bit and bounded integers on them; a generator
 * failure reaches the caller as an exception.
 */
#include "platform/crypto/Random.hpp"

#include <openssl/rand.h>

#include <limits>
#include <stdexcept>

namespace platform::crypto {

void randomBytes(std::span<std::uint8_t> out) {
  if (out.empty()) return;
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    throw std::runtime_error("system random generator failed");
  }
}

std::uint32_t randomUInt32() {
  std::uint8_t bytes[4];
  randomBytes(bytes);
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

std::uint32_t randomUniform(std::uint32_t upperBound) {
  if (upperBound == 0) throw std::invalid_argument("randomUniform needs an upper bound above 0");
  // Rejection sampling keeps every value equally likely.
  const std::uint32_t limit =
      std::numeric_limits<std::uint32_t>::max() - std::numeric_limits<std::uint32_t>::max() % upperBound;
  // The limit is a multiple of upperBound. For 10 it is 4294967290, so the six values from there
  // up are drawn again; a plain remainder would favour 0 to 5.
  for (;;) {
    std::uint32_t value = randomUInt32();
    if (value < limit) return value % upperBound;
  }
}

}  // namespace platform::crypto
