#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace talvik {

// One keychain item, by name. Failures never throw: a save answers false, a
// read answers nothing, a removal is silent.
class KeychainService {
public:
  static constexpr std::string_view authTokenKey = "KEYCHAIN_CLIENT_AUTH_TOKEN";
  static constexpr std::string_view apnsTokenKey = "APNS_TOKEN";
  static constexpr std::string_view encryptionKeyKey = "ENCRYPTION_KEY";
  static constexpr std::string_view encryptionIVKey = "ENCRYPTION_IV";

  explicit KeychainService(std::string itemKey) : key(std::move(itemKey)) {}

  std::string key;

  // Replaces the item; a failed save keeps the previous value.
  bool save(std::string_view value) const;
  std::optional<std::string> read() const;
  void remove() const;

  // Nothing when no token is stored or it does not decode; true when it has no
  // usable "exp" or `now` is 30 seconds or less before it.
  static std::optional<bool> isAuthTokenExpired(
      std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
  // The same answer for a token already read.
  static std::optional<bool> isTokenExpired(
      const std::string& token, std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
};

}  // namespace talvik
