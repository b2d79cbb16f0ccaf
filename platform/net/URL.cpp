/*
 * Splits an absolute URL into its parts and joins them again, leaving percent escapes and letter
 * case as they are. URL::parse() cuts at the first colon for the scheme, then takes off fragment,
 * query and authority, and what remains is the path. The other methods build their text from the
 * stored parts.
 */
#include "platform/net/URL.hpp"

#include <cctype>

namespace platform::net {

namespace {

bool isSchemeChar(char c, bool first) {
  if (std::isalpha(static_cast<unsigned char>(c))) return true;
  return !first && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
}

bool hasForbiddenChar(std::string_view text) {
  for (char c : text) {
    // Unsigned, so bytes from 0x80 up are not negative and pass.
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return true;
  }
  return false;
}

bool parseAuthority(std::string_view authority, URL& url) {
  // The last '@' divides: "a@b@host" gives user info "a@b" and host "host".
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    url.userInfo = std::string(authority.substr(0, at));
    authority.remove_prefix(at + 1);
  }
  std::string_view portText;
  // Brackets keep the colons of an address apart from the port: "[::1]:8080" gives host "::1" and
  // port 8080.
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    url.host = std::string(authority.substr(1, close - 1));
    auto rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      portText = rest.substr(1);
    }
  } else {
    auto colon = authority.rfind(':');
    url.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
  }
  // "host:" leaves the port unset, as does "host".
  if (!portText.empty()) {
    if (portText.size() > 10) return false;
    long port = 0;
    for (char c : portText) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      port = port * 10 + (c - '0');
    }
    url.port = port;
  }
  return true;
}

}  // namespace

std::optional<URL> URL::parse(std::string_view text) {
  if (text.empty() || hasForbiddenChar(text)) return std::nullopt;
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  URL url;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!isSchemeChar(text[i], i == 0)) return std::nullopt;
  }
  url.scheme = std::string(text.substr(0, colon));
  auto rest = text.substr(colon + 1);

  // The fragment goes first, since a '?' after '#' belongs to it: "x:/a#b?c" has fragment "b?c"
  // and no query.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    // "x:/a?" stores an empty query, which differs from none: absoluteString() writes the '?'
    // back.
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    auto slash = rest.find('/');
    if (!parseAuthority(rest.substr(0, slash), url)) return std::nullopt;
    url.hasAuthority = true;
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  url.path = std::string(rest);
  return url;
}

// parse() strips the brackets, so a colon in the host is the sign that they are needed.
std::string URL::hostForAuthority() const {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::string URL::absoluteString() const {
  std::string text = scheme + ":";
  if (hasAuthority) {
    text += "//";
    if (!userInfo.empty()) text += userInfo + "@";
    text += hostForAuthority();
    if (port) text += ":" + std::to_string(*port);
  }
  text += path;
  if (query) text += "?" + *query;
  if (fragment) text += "#" + *fragment;
  return text;
}

std::string URL::requestTarget() const {
  std::string target = path.empty() ? "/" : path;
  if (query) target += "?" + *query;
  return target;
}

std::optional<URL> URL::root() const {
  if (!hasAuthority) return std::nullopt;
  // The copy keeps the user info as well.
  URL rootUrl = *this;
  rootUrl.path = "/";
  rootUrl.query.reset();
  rootUrl.fragment.reset();
  return rootUrl;
}

}  // namespace platform::net
