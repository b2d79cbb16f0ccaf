#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/http/HeaderMap.hpp"
#include "platform/foundation/URL.hpp"

namespace platform::net {

using platform::URL;

struct Cookie {
  std::string name;
  std::string value;
  std::string domain;  // lower case, without a leading dot
  std::string path = "/";
  bool hostOnly = true;
  bool secure = false;
  std::optional<std::chrono::system_clock::time_point> expires;

  friend bool operator==(const Cookie&, const Cookie&) = default;
};

// The process's shared cookie store, in memory. Understands the Domain, Path,
// Secure and Max-Age attributes; Expires dates are not read, such cookies
// live as long as the process. A Domain cookie reaches the host names below
// its domain, never an address other than its own nor a top level domain.
// What servers can make it hold is bounded as RFC 6265 (6.1) allows: a cookie
// of more than 4,096 bytes is not kept, and past 50 cookies for a domain or
// 3,000 in all the one least recently set goes (an expired one first).
class CookieJar {
public:
  // Name, value, domain and path together.
  static constexpr std::size_t maxCookieSize = 4096;
  static constexpr std::size_t maxCookiesPerDomain = 50;
  static constexpr std::size_t maxCookies = 3000;

  static CookieJar& shared();

  // Cookies from the "Set-Cookie" fields of a response to `url`.
  static std::vector<Cookie> cookies(const HeaderMap& responseHeaders, const URL& url);
  // The "Cookie" field for the given cookies; empty when there are none.
  static HeaderMap requestHeaderFields(const std::vector<Cookie>& cookies);

  void setCookie(const Cookie& cookie);
  void setCookies(const std::vector<Cookie>& cookies);
  // Cookies to send to `url`, longest path first.
  std::vector<Cookie> cookies(const URL& url);
  void removeAll();

private:
  // Under mutex_, after a cookie for `domain` was added.
  void evictBeyondLimits(const std::string& domain);

  std::mutex mutex_;
  std::vector<Cookie> cookies_;  // least recently set first
};

}  // namespace platform::net
