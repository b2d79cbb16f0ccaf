#include "Talvik/core/DecodedJWT.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Talvik/core/TalvikSDKError.hpp"
#include "platform/coding/JSONText.hpp"
#include "platform/foundation/Base64.hpp"

namespace talvik {

namespace {

std::vector<std::string_view> splitOnDots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

bool isBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
}

// Base64url to a JSON object: to the standard alphabet, padded to a multiple
// of four, characters outside the alphabet skipped.
nlohmann::json decodeSegment(std::string_view segment) {
  std::string text(segment);
  std::replace(text.begin(), text.end(), '-', '+');
  std::replace(text.begin(), text.end(), '_', '/');
  text.append((4 - text.size() % 4) % 4, '=');
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return !isBase64Character(c); }), text.end());
  auto bytes = platform::base64Decode(text);
  if (!bytes) throw TalvikSDKError::invalidBase64URL(std::string(segment));
  nlohmann::json json;
  try {
    // The strict reader also refuses nesting too deep to copy or compare safely.
    json =
        platform::coding::parseJSONText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  } catch (const platform::coding::CodingError&) {
    throw TalvikSDKError::invalidJSON(std::string(segment));
  }
  if (!json.is_object()) throw TalvikSDKError::invalidJSON(std::string(segment));
  return json;
}

}  // namespace

DecodedJWT::DecodedJWT(std::string_view jwt) {
  auto parts = splitOnDots(jwt);
  if (parts.size() != 3) throw TalvikSDKError::invalidJWTPartCount(std::string(jwt), static_cast<int>(parts.size()));
  header = decodeSegment(parts[0]);
  body = decodeSegment(parts[1]);
  signature = std::string(parts[2]);
  token = std::string(jwt);
}

std::optional<std::chrono::system_clock::time_point> DecodedJWT::expiresAt() const {
  auto exp = body.find("exp");
  if (exp == body.end() || !exp->is_number()) return std::nullopt;
  double seconds = exp->get<double>();
  if (std::isnan(seconds)) return std::nullopt;
  // Far beyond any real expiry, and within the clock's range (nanoseconds in
  // 64 bits: about 292 years either side of 1970).
  constexpr double limit = 9e9;
  seconds = std::clamp(seconds, -limit, limit);
  auto since = std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
  return std::chrono::system_clock::time_point(since);
}

}  // namespace talvik
