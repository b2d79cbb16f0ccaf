/*
 * Hashes bytes in one OpenSSL call; the text overload views its characters as bytes without
 * copying or converting them.
 */
#include "platform/crypto/Sha1.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace platform::crypto {

Sha1Digest sha1(std::span<const std::uint8_t> bytes) {
  Sha1Digest digest{};
  unsigned int length = 0;
  // A digest length other than 20 throws too, so no partly filled digest is returned.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1 ||
      length != digest.size()) {
    throw std::runtime_error("SHA-1 digest failed");
  }
  return digest;
}

Sha1Digest sha1(std::string_view text) {
  return sha1(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace platform::crypto
