/*
 * Decrypts a whole AES-CBC text in one call through OpenSSL's EVP interface. The key length
 * selects the cipher, then a context goes through init, update and final in that order. A failure
 * at any step gives no value, so partly decrypted bytes never reach the caller.
 */
#include "platform/crypto/Aes.hpp"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace platform::crypto {

namespace {

constexpr std::size_t blockSize = 16;

const EVP_CIPHER* cipherForKeyLength(std::size_t length) {
  switch (length) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    case 32: return EVP_aes_256_cbc();
    default: return nullptr;
  }
}

struct ContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> aesCbcDecrypt(std::span<const std::uint8_t> key,
                                                       std::span<const std::uint8_t> iv,
                                                       std::span<const std::uint8_t> cipherText) {
  const EVP_CIPHER* cipher = cipherForKeyLength(key.size());
  if (!cipher || iv.size() != blockSize) return std::nullopt;
  // EVP counts lengths in int, so the input and the buffer one block larger must both fit in it.
  if (cipherText.size() > static_cast<std::size_t>(INT_MAX) - blockSize) return std::nullopt;

  std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> context(EVP_CIPHER_CTX_new());
  if (!context || EVP_DecryptInit_ex(context.get(), cipher, nullptr, key.data(), iv.data()) != 1) return std::nullopt;

  // Update holds back the last block until final has checked its padding: 32 bytes of cipher text
  // holding 20 of plain text give 16 from update and 4 from final.
  std::vector<std::uint8_t> plain(cipherText.size() + blockSize);
  int written = 0;
  if (EVP_DecryptUpdate(context.get(), plain.data(), &written, cipherText.data(),
                        static_cast<int>(cipherText.size())) != 1) {
    return std::nullopt;
  }
  int last = 0;
  // Fails on a partial block and on padding that is not PKCS#7.
  if (EVP_DecryptFinal_ex(context.get(), plain.data() + written, &last) != 1) return std::nullopt;
  plain.resize(static_cast<std::size_t>(written + last));
  return plain;
}

}  // namespace platform::crypto
