/*
 * Stores, reads and removes one named item in the shared secure store, and judges whether a stored
 * token has run out.
 */
#include "Talvik/core/KeychainService.hpp"

#include "Talvik/core/DecodedJWT.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Utf8.hpp"
#include "platform/keychain/SecureItemStore.hpp"

namespace talvik {

namespace {

constexpr std::chrono::seconds expiryMargin{30};

}  // namespace

// Prints the key and the outcome, but not the value.
bool KeychainService::save(std::string_view value) const {
  bool added = platform::SecureItemStore::shared()->save(key, value);
  platform::Console::print("Value for key " + key + " Added to Keychain: " + (added ? "true" : "false"));
  return added;
}

// Bytes that are not valid UTF-8 are answered like a missing item.
std::optional<std::string> KeychainService::read() const {
  auto value = platform::SecureItemStore::shared()->read(key);
  if (!value || !platform::isValidUtf8(*value)) return std::nullopt;
  return value;
}

void KeychainService::remove() const { platform::SecureItemStore::shared()->remove(key); }

std::optional<bool> KeychainService::isAuthTokenExpired(std::chrono::system_clock::time_point now) {
  auto token = KeychainService(std::string(authTokenKey)).read();
  if (!token) return std::nullopt;
  return isTokenExpired(*token, now);
}

std::optional<bool> KeychainService::isTokenExpired(const std::string& token,
                                                    std::chrono::system_clock::time_point now) {
  // Optional, so that construction can fail inside the try and the token still be used after it.
  std::optional<DecodedJWT> jwt;
  try {
    jwt.emplace(token);
  } catch (...) {
    return std::nullopt;
  }
  auto expiresAt = jwt->expiresAt();
  if (!expiresAt) return true;
  // With an expiry at second 1000, the token counts as expired from second 970.
  return now >= *expiresAt - expiryMargin;
}

}  // namespace talvik
