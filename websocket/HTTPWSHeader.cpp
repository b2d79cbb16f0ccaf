/*
 * Builds the client's upgrade request and examines the extensions named in the server's answer.
 * getParts takes host, port and TLS from the URL, and createUpgrade uses them to fill in a copy of
 * the caller's request. acceptsCompression and unofferedExtension both walk the answer's list
 * through findExtension, each with its own test for a name.
 */
#include "websocket/HTTPWSHeader.hpp"

#include "platform/crypto/Random.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/net/http/CookieJar.hpp"
#include "platform/net/http/HeaderMap.hpp"
#include "platform/net/http/URLText.hpp"

namespace websocket {

bool isTLSScheme(const URL& url) { return url.scheme() == "wss" || url.scheme() == "https"; }

std::optional<URLParts> getParts(const URL& url) {
  auto host = url.host();
  if (!host) return std::nullopt;
  const bool tls = isTLSScheme(url);
  URLParts parts;
  parts.host = *host;
  parts.isTLS = tls;
  // A wss URL without a port gives 443, and one that names 8443 keeps it. The range isn't checked
  // here; FoundationTransport::connect does that.
  parts.port = url.port().value_or(tls ? 443 : 80);
  return parts;
}

std::string HTTPWSHeader::generateWebSocketKey() {
  // The WebSocket protocol wants a key that decodes to 16 bytes, hence 16 letters.
  std::string letters(16, 'a');
  for (auto& letter : letters) letter = static_cast<char>('a' + platform::crypto::randomUniform(26));
  return platform::base64Encode(letters);
}

URLRequest HTTPWSHeader::createUpgrade(const URLRequest& request, bool supportsCompression,
                                       const std::string& secKeyValue) {
  // Without a URL or a host the request comes back unchanged, with no upgrade fields added.
  if (!request.url) return request;
  const URL& url = *request.url;
  auto parts = getParts(url);
  if (!parts) return request;

  URLRequest upgrade = request;
  auto& fields = upgrade.allHTTPHeaderFields;
  // Origin, Cookie and Host are filled in only when the caller left them out, while the upgrade,
  // connection, version and key fields replace whatever was there.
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
    // The port is written even when it is the scheme's default.
    fields.set(hostName, platform::net::hostForAuthority(parts->host) + ":" + std::to_string(parts->port));
  }
  return upgrade;
}

std::string_view trimmedSpaces(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

namespace {

constexpr std::string_view compressionName = "permessage-deflate";

// Calls `found` with the name of each extension the answer names, in order,
// until it returns true; true when it did.
template <class Found>
bool findExtension(const Headers& answer, Found found) {
  const std::string* value = answer.find(HTTPWSHeader::extensionName);
  if (!value) return false;
  // Extensions are separated by commas; each one's name comes before its ";" parameters.
  std::string_view rest = *value;
  while (true) {
    const auto comma = rest.find(',');
    // Without a comma the count is npos and substr takes all that is left; a missing ";" works the
    // same way. "permessage-deflate; a=1, foo" gives "permessage-deflate", then "foo".
    const std::string_view extension = rest.substr(0, comma);
    const std::string_view name = trimmedSpaces(extension.substr(0, extension.find(';')));
    // Empty pieces, as in "foo,,bar", are skipped.
    if (!name.empty() && found(name)) return true;
    if (comma == std::string_view::npos) return false;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace

bool HTTPWSHeader::acceptsCompression(const Headers& answer) {
  return findExtension(answer,
                       [](std::string_view name) { return platform::net::equalsIgnoringCase(name, compressionName); });
}

std::optional<std::string> HTTPWSHeader::unofferedExtension(const Headers& answer, bool offeredCompression) {
  std::optional<std::string> unoffered;
  findExtension(answer, [&](std::string_view name) {
    // Returning false moves on to the next name. For "permessage-deflate, foo" the result is "foo"
    // if compression was offered, else "permessage-deflate".
    if (offeredCompression && platform::net::equalsIgnoringCase(name, compressionName)) return false;
    unoffered = std::string(name);
    return true;
  });
  return unoffered;
}

}  // namespace websocket
