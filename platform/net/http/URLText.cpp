/*
 * Cuts the authority, path and request target out of a URL's absolute text, and formats or tests
 * bare hosts. The cutting functions share one split, made after the scheme and fragment are gone.
 */
#include "platform/net/http/URLText.hpp"

#include <arpa/inet.h>

namespace platform::net {

namespace {

// The text behind "scheme:", without the fragment.
std::string_view hierarchicalPart(const URL& url) {
  std::string_view text = url.absoluteString();
  if (!url.scheme().empty()) text.remove_prefix(url.scheme().size() + 1);
  if (auto hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
  return text;
}

// The authority including user info, and what follows it.
std::pair<std::string_view, std::string_view> splitAuthority(const URL& url) {
  auto text = hierarchicalPart(url);
  if (!text.starts_with("//")) return {{}, text};
  text.remove_prefix(2);
  // A query may follow the host directly: "//h?q=1" splits into "h" and "?q=1", whose empty path
  // rawPath turns into "/".
  auto end = text.find_first_of("/?");
  if (end == std::string_view::npos) return {text, {}};
  return {text.substr(0, end), text.substr(end)};
}

}  // namespace

std::string_view authorityText(const URL& url) {
  auto authority = splitAuthority(url).first;
  if (auto at = authority.find('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return authority;
}

std::string rawPath(const URL& url) {
  auto rest = splitAuthority(url).second;
  auto path = rest.substr(0, rest.find('?'));
  return path.empty() ? std::string("/") : std::string(path);
}

std::string requestTarget(const URL& url) {
  std::string target = rawPath(url);
  if (url.query()) target += "?" + *url.query();
  return target;
}

std::string originText(const URL& url) { return url.scheme() + "://" + std::string(authorityText(url)); }

std::string hostForAuthority(const std::string& host) {
  // Only an IPv6 literal contains a colon, so "::1" becomes "[::1]"; the host must come without
  // port or brackets.
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

bool isIPAddress(const std::string& host) {
  // Sixteen bytes fit an IPv6 address, the larger result.
  unsigned char buffer[16];
  return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace platform::net
