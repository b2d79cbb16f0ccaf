#include "websocket/HTTPWSHeader.hpp"

#include "platform/crypto/Random.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/net/CookieJar.hpp"
#include "platform/net/URLText.hpp"

namespace websocket {

bool isTLSScheme(const URL& url) { return url.scheme() == "wss" || url.scheme() == "https"; }

std::optional<URLParts> getParts(const URL& url) {
  auto host = url.host();
  if (!host) return std::nullopt;
  const bool tls = isTLSScheme(url);
  URLParts parts;
  parts.host = *host;
  parts.isTLS = tls;
  parts.port = url.port().value_or(tls ? 443 : 80);
  return parts;
}

std::string HTTPWSHeader::generateWebSocketKey() {
  std::string letters(16, 'a');
  for (auto& letter : letters) letter = static_cast<char>('a' + platform::crypto::randomUniform(26));
  return platform::base64Encode(letters);
}

URLRequest HTTPWSHeader::createUpgrade(const URLRequest& request, bool supportsCompression,
                                       const std::string& secKeyValue) {
  if (!request.url) return request;
  const URL& url = *request.url;
  auto parts = getParts(url);
  if (!parts) return request;

  URLRequest upgrade = request;
  auto& fields = upgrade.allHTTPHeaderFields;
  if (!fields.contains(originName)) {
    fields.set(originName, platform::net::originText(url));
  }
  fields.set(upgradeName, upgradeValue);
  fields.set(connectionName, connectionValue);
  fields.set(versionName, versionValue);
  fields.set(keyName, secKeyValue);
  if (!fields.contains(cookieName)) {
    auto& jar = platform::net::CookieJar::shared();
    auto cookies = jar.cookies(url);
    for (const auto& [name, value] : platform::net::CookieJar::requestHeaderFields(cookies)) fields.set(name, value);
  }
  if (supportsCompression) fields.set(extensionName, compressionValue);
  if (!fields.contains(hostName)) {
    fields.set(hostName, platform::net::hostForAuthority(parts->host) + ":" + std::to_string(parts->port));
  }
  return upgrade;
}

}  // namespace websocket
