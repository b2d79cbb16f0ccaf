#include "Talvik/core/KeychainService.hpp"

#include "Talvik/core/DecodedJWT.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/keychain/SecureItemStore.hpp"

namespace talvik {

namespace {

constexpr std::chrono::seconds expiryMargin{30};

bool isValidUTF8(std::string_view text) {
  std::size_t i = 0;
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < text.size()) {
    auto lead = byte(i);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

bool KeychainService::save(std::string_view value) const {
  bool added = platform::SecureItemStore::shared()->save(key, value);
  platform::Console::print("Value for key " + key + " Added to Keychain: " + (added ? "true" : "false"));
  return added;
}

std::optional<std::string> KeychainService::read() const {
  auto value = platform::SecureItemStore::shared()->read(key);
  if (!value || !isValidUTF8(*value)) return std::nullopt;
  return value;
}

void KeychainService::remove() const { platform::SecureItemStore::shared()->remove(key); }

std::optional<bool> KeychainService::isAuthTokenExpired(std::chrono::system_clock::time_point now) {
  auto token = KeychainService(std::string(authTokenKey)).read();
  if (!token) return std::nullopt;
  std::optional<DecodedJWT> jwt;
  try {
    jwt.emplace(*token);
  } catch (...) {
    return std::nullopt;
  }
  auto expiresAt = jwt->expiresAt();
  if (!expiresAt) return true;
  return now >= *expiresAt - expiryMargin;
}

}  // namespace talvik
