#pragma once

#include <cstdint>
#include <span>

namespace platform::crypto {

// Cryptographically strong randomness from the system generator.
void randomBytes(std::span<std::uint8_t> out);
std::uint32_t randomUInt32();
// A value drawn uniformly from [0, upperBound); upperBound must be above 0.
std::uint32_t randomUniform(std::uint32_t upperBound);

}  // namespace platform::crypto
