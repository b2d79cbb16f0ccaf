#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace talvik {

// A JSON Web Token split into its parts; the signature is never verified.
struct DecodedJWT {
  nlohmann::json header;
  nlohmann::json body;
  std::string signature;
  std::string token;

  // Throws TalvikSDKError: invalidJWTPartCount, invalidBase64URL or invalidJSON.
  explicit DecodedJWT(std::string_view jwt);

  // The "exp" claim when it is a number of seconds since 1970.
  std::optional<std::chrono::system_clock::time_point> expiresAt() const;

  friend bool operator==(const DecodedJWT&, const DecodedJWT&) = default;
};

}  // namespace talvik
