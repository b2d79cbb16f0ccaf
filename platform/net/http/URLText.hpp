#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/URL.hpp"

namespace platform::net {

// Raw pieces of a URL's text, as they go on the wire.

// "host" or "[v6]" with ":port" when the URL names one, after any user info.
std::string_view authorityText(const URL& url);
// The path as written ("/" when there is none).
std::string rawPath(const URL& url);
// Path and query for an HTTP request line.
std::string requestTarget(const URL& url);
// "scheme://authority" without user info, path or trailing slash.
std::string originText(const URL& url);
// The host as a Host field or URL writes it: IPv6 literals in brackets.
std::string hostForAuthority(const std::string& host);
// Whether a host (as URL::host() gives it) is an IPv4 or IPv6 address.
bool isIPAddress(const std::string& host);

}  // namespace platform::net
