/*
 * Turns Set-Cookie response fields into Cookie values, stores them in a locked list and picks the
 * ones to send with a later request. The static cookies() splits the joined field and runs
 * parseCookie on each part without touching the store; setCookie then replaces, expires and evicts
 * under mutex_. The member cookies(url) filters by host, path and scheme, and requestHeaderFields
 * joins the result into one Cookie field. New cookies go to the back of cookies_, so its order is
 * the age order that eviction relies on.
 */
#include "platform/net/http/CookieJar.hpp"

#include <algorithm>
#include <string_view>

#include "platform/net/http/URLText.hpp"
#include "platform/foundation/Immortal.hpp"
#include "platform/foundation/TextCase.hpp"
#include "platform/foundation/Trimming.hpp"

namespace platform::net {

namespace {

// Repeated Set-Cookie fields arrive joined by ", ", but an Expires date holds a
// comma too: a comma starts a new cookie only when "name=" follows it.
std::vector<std::string_view> splitSetCookie(std::string_view field) {
  // The parts are views into the field, so the header map must outlive them. In "a=1, b=2" the
  // comma is followed by " b=2", which has an equals sign, so a new part starts there. In
  // "Expires=Wed, 21 Oct 2015 07:28:00 GMT; Path=/" the text up to the semicolon has none, and the
  // date stays whole.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != ',') continue;
    auto rest = field.substr(i + 1);
    auto end = rest.find_first_of(";,");
    if (rest.substr(0, end).find('=') == std::string_view::npos) continue;
    // The space after the comma stays at the front of the next part; parseCookie trims it.
    parts.push_back(field.substr(start, i - start));
    start = i + 1;
  }
  parts.push_back(field.substr(start));
  return parts;
}

// The path a cookie gets without a Path attribute is the request path up to its last slash: "/a/b"
// gives "/a", while "/a" gives "/". rawPath must not return an empty string here, as front() needs
// a character.
std::string defaultPath(const URL& url) {
  const auto path = rawPath(url);
  auto slash = path.rfind('/');
  if (path.front() != '/' || slash == 0) return "/";
  return path.substr(0, slash);
}

// Max-Age counts from now; the expiry is held within what a time point can
// count, and zero or less means already expired.
std::chrono::system_clock::time_point expiryAfter(long long seconds) {
  using Clock = std::chrono::system_clock;
  // The earliest time point is in the past for any clock reading, so setCookie drops the stored
  // cookie and adds none. That is how Max-Age=0 deletes a cookie.
  if (seconds <= 0) return Clock::time_point::min();
  const auto now = Clock::now();
  // The room left is measured in whole seconds before adding; adding a huge Max-Age directly would
  // overflow the clock's counter.
  const auto latest = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now);
  return now + std::min(std::chrono::seconds(seconds), latest);
}

// Without a dot inside it a domain is a top level one ("com"), which unrelated
// sites share: short of a list of public suffixes, no cookie may widen to it.
bool hasInnerDot(std::string_view domain) {
  return domain.size() > 2 && domain.substr(1, domain.size() - 2).find('.') != std::string_view::npos;
}

// Whether a cookie for `domain` may go to `host`: the host itself, or a host
// name below it (RFC 6265, 5.1.3). An address matches only itself.
bool domainMatches(const std::string& host, const std::string& domain) {
  if (host == domain) return true;
  if (isIPAddress(host) || isIPAddress(domain) || !hasInnerDot(domain)) return false;
  // The character before the suffix must be a dot. For "a.example.com" and "example.com" it is at
  // index 13 - 11 - 1 = 1, a dot; for "badexample.com" index 2 holds "d", so that host is refused.
  return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

// Reads one "name=value; attribute; ..." part. It gives nothing when the pair has no equals sign,
// the name is empty, or the Domain does not cover the responding host. Names and values are copied
// out of the view, and a repeated attribute overrides the earlier one.
std::optional<Cookie> parseCookie(std::string_view text, const URL& url) {
  auto semicolon = text.find(';');
  auto pair = trimmingAsciiWhitespace(text.substr(0, semicolon));
  auto equals = pair.find('=');
  if (equals == std::string_view::npos || trimmingAsciiWhitespace(pair.substr(0, equals)).empty()) return std::nullopt;
  Cookie cookie;
  cookie.name = std::string(trimmingAsciiWhitespace(pair.substr(0, equals)));
  // The split is at the first equals sign, so "a=b=c" gives the value "b=c".
  cookie.value = std::string(trimmingAsciiWhitespace(pair.substr(equals + 1)));
  // Until a Domain attribute is accepted, the cookie belongs to the exact host that set it, as
  // hostOnly starts out true.
  cookie.domain = asciiLowercased(url.host().value_or(""));
  cookie.path = defaultPath(url);

  auto attributes = semicolon == std::string_view::npos ? std::string_view{} : text.substr(semicolon + 1);
  while (!attributes.empty()) {
    auto next = attributes.find(';');
    auto attribute = trimmingAsciiWhitespace(attributes.substr(0, next));
    attributes = next == std::string_view::npos ? std::string_view{} : attributes.substr(next + 1);
    auto eq = attribute.find('=');
    auto key = asciiLowercased(trimmingAsciiWhitespace(attribute.substr(0, eq)));
    auto value = eq == std::string_view::npos ? std::string_view{} : trimmingAsciiWhitespace(attribute.substr(eq + 1));
    if (key == "domain" && !value.empty()) {
      // One leading dot is dropped, so ".example.com" and "example.com" are stored alike and
      // replace each other in setCookie.
      auto domain = asciiLowercased(value.front() == '.' ? value.substr(1) : value);
      // A server may only set cookies for its own domain or a parent of it.
      if (!domainMatches(asciiLowercased(url.host().value_or("")), domain)) return std::nullopt;
      cookie.domain = domain;
      cookie.hostOnly = false;
    } else if (key == "path" && !value.empty() && value.front() == '/') {
      cookie.path = std::string(value);
    } else if (key == "secure") {
      cookie.secure = true;
    } else if (key == "max-age" && !value.empty()) {
      try {
        cookie.expires = expiryAfter(std::stoll(std::string(value)));
      } catch (const std::exception&) {
        // An unreadable Max-Age is ignored like any unknown attribute.
      }
    }
  }
  return cookie;
}

bool isSecureScheme(const URL& url) { return url.scheme() == "https" || url.scheme() == "wss"; }

// A cookie path covers itself and whatever lies below it at a slash: "/docs" covers "/docs/a" but
// not "/docsets". After the first two tests the request path is longer than the cookie path, so
// the index is in range. The cookie path must not be empty.
bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
  if (requestPath == cookiePath) return true;
  if (!requestPath.starts_with(cookiePath)) return false;
  return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

}  // namespace

// The local static is set up once, on the first call, even when several threads arrive together.
CookieJar& CookieJar::shared() {
  static platform::Immortal<CookieJar> jar;
  return *jar;
}

std::vector<Cookie> CookieJar::cookies(const HeaderMap& responseHeaders, const URL& url) {
  std::vector<Cookie> found;
  const auto* field = responseHeaders.find("Set-Cookie");
  // Without a host there is no domain to tie a cookie to, so none is read.
  if (field == nullptr || !url.host()) return found;
  for (auto part : splitSetCookie(*field)) {
    if (auto cookie = parseCookie(part, url)) found.push_back(std::move(*cookie));
  }
  return found;
}

HeaderMap CookieJar::requestHeaderFields(const std::vector<Cookie>& cookies) {
  HeaderMap fields;
  if (cookies.empty()) return fields;
  std::string value;
  for (const auto& cookie : cookies) {
    if (!value.empty()) value += "; ";
    value += cookie.name + "=" + cookie.value;
  }
  fields.set("Cookie", value);
  return fields;
}

// Name, domain and path together identify a cookie. A cookie over the size limit returns before
// the erase, so an older one with the same identity stays.
void CookieJar::setCookie(const Cookie& cookie) {
  if (cookie.name.size() + cookie.value.size() + cookie.domain.size() + cookie.path.size() > maxCookieSize) return;
  std::lock_guard lock(mutex_);
  // Erasing and appending, rather than updating in place, moves a cookie that is set again to the
  // back and so makes it the last to be evicted.
  std::erase_if(cookies_, [&](const Cookie& stored) {
    return stored.name == cookie.name && stored.domain == cookie.domain && stored.path == cookie.path;
  });
  // This test comes after the erase so that an expired cookie still removes its stored namesake.
  if (cookie.expires && *cookie.expires <= std::chrono::system_clock::now()) return;
  cookies_.push_back(cookie);
  evictBeyondLimits(cookie.domain);
}

void CookieJar::evictBeyondLimits(const std::string& domain) {
  const auto ofDomain = [&domain](const Cookie& c) { return c.domain == domain; };
  const auto domainCount = [&] {
    return static_cast<std::size_t>(std::count_if(cookies_.begin(), cookies_.end(), ofDomain));
  };
  if (domainCount() <= maxCookiesPerDomain && cookies_.size() <= maxCookies) return;
  const auto now = std::chrono::system_clock::now();
  // Expired cookies go first, which may already bring both counts within their limits and spare a
  // live one.
  std::erase_if(cookies_, [&](const Cookie& c) { return c.expires && *c.expires <= now; });
  // One cookie came in, so one going out restores each limit.
  if (domainCount() > maxCookiesPerDomain) cookies_.erase(std::find_if(cookies_.begin(), cookies_.end(), ofDomain));
  // The size is read again because the erase for the domain may already have made room. The front
  // is the least recently set cookie.
  if (cookies_.size() > maxCookies) cookies_.erase(cookies_.begin());
}

void CookieJar::setCookies(const std::vector<Cookie>& cookies) {
  // The lock is taken anew for each cookie, so another thread may see the list half stored.
  // Holding mutex_ around this loop would deadlock, as setCookie locks it itself.
  for (const auto& cookie : cookies) setCookie(cookie);
}

std::vector<Cookie> CookieJar::cookies(const URL& url) {
  const auto host = asciiLowercased(url.host().value_or(""));
  const auto path = rawPath(url);
  const auto now = std::chrono::system_clock::now();
  std::lock_guard lock(mutex_);
  // A look-up also purges expired cookies, so what follows need not check expiry.
  std::erase_if(cookies_, [&](const Cookie& c) { return c.expires && *c.expires <= now; });
  std::vector<Cookie> matching;
  for (const auto& cookie : cookies_) {
    // A host-only cookie needs the identical host; others also reach the names below their domain.
    const bool domainOk = cookie.hostOnly ? host == cookie.domain : domainMatches(host, cookie.domain);
    if (domainOk && pathMatches(path, cookie.path) && (!cookie.secure || isSecureScheme(url))) {
      matching.push_back(cookie);
    }
  }
  // The stable sort keeps cookies with equally long paths in the order they were set.
  std::stable_sort(matching.begin(), matching.end(),
                   [](const Cookie& a, const Cookie& b) { return a.path.size() > b.path.size(); });
  return matching;
}

void CookieJar::removeAll() {
  std::lock_guard lock(mutex_);
  cookies_.clear();
}

}  // namespace platform::net
