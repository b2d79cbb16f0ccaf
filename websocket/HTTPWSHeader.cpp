#include "websocket/HTTPWSHeader.hpp"

#include "platform/crypto/Random.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/net/CookieJar.hpp"

namespace websocket {

bool isTLSScheme(const URL& url) { return url.scheme == "wss" || url.scheme == "https"; }

std::optional<URLParts> getParts(const URL& url) {
  if (url.host.empty()) return std::nullopt;
  const bool tls = isTLSScheme(url);
  URLParts parts;
  parts.host = url.host;
  parts.isTLS = tls;
  parts.port = url.port ? static_cast<int>(std::min<long>(*url.port, 1L << 30)) : (tls ? 443 : 80);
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
    std::string origin = url.absoluteString();
    if (auto root = url.root()) {
      origin = root->absoluteString();
      origin.pop_back();  // the slash of "/"
    }
    fields.set(originName, origin);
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
    fields.set(hostName, url.hostForAuthority() + ":" + std::to_string(parts->port));
  }
  return upgrade;
}

}  // namespace websocket
