// Feeds an arbitrary chat token to the JSON Web Token reader the client uses
// to tell whether its stored token has expired.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.hpp"
#include "Talvik/core/DecodedJWT.hpp"
#include "Talvik/core/TalvikSDKError.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const talvik::DecodedJWT token(fuzz::text(data, size));
    (void)token.expiresAt();
    const auto copy = token;
    if (!(copy == token)) __builtin_trap();
  } catch (const talvik::TalvikSDKError&) {
  }
  return 0;
}
