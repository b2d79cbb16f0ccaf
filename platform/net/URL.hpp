#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// An absolute URL split into its parts. Only the generic
// "scheme://[userinfo@]host[:port][/path][?query][#fragment]" form and
// opaque forms like "mailto:x" (no host) are understood.
struct URL {
  std::string scheme;
  std::string userInfo;
  std::string host;  // without the brackets of an IPv6 literal
  std::optional<long> port;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  bool hasAuthority = false;

  // Nothing when the text is not an absolute URL.
  static std::optional<URL> parse(std::string_view text);

  std::string absoluteString() const;
  // Host as it appears in a URL or a Host field (IPv6 literals in brackets).
  std::string hostForAuthority() const;
  // Path and query as they go into an HTTP request line ("/" for an empty path).
  std::string requestTarget() const;
  // The URL of "/" on the same scheme, host and port.
  std::optional<URL> root() const;

  friend bool operator==(const URL&, const URL&) = default;
};

}  // namespace platform::net
