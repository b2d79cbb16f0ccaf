#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/http/HeaderMap.hpp"
#include "platform/foundation/URL.hpp"

namespace platform::net {

// What a caller asks of a remote party: the URL, the method, the header
// fields, an optional body and how long to wait.
using platform::URL;

struct URLRequest {
  // Whether URL loading may answer from its URL cache. Only
  // `returnCacheDataElseLoad` reads and fills it; the other two always load
  // (no HTTP caching rules are applied).
  enum class CachePolicy { useProtocolCachePolicy, reloadIgnoringLocalCacheData, returnCacheDataElseLoad };

  std::optional<URL> url;
  std::string httpMethod = "GET";
  HeaderMap allHTTPHeaderFields;
  // Names of the fields above that carry a credential: they go only to the
  // origin (scheme, host and port) of `url`, so a request that holds one is
  // not redirected anywhere else. A download alone (a GET without a body)
  // follows a redirect to another origin over https, without them.
  std::vector<std::string> credentialHeaderFields;
  std::optional<std::vector<std::uint8_t>> httpBody;
  // For URL loading an idle time: the request fails when nothing is sent or
  // received for this long, however long the whole exchange takes.
  double timeoutInterval = 60.0;
  CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy;

  URLRequest() = default;
  explicit URLRequest(std::optional<URL> target, double timeout = 60.0)
      : url(std::move(target)), timeoutInterval(timeout) {}

  void setValue(std::string value, std::string_view field) { allHTTPHeaderFields.set(field, std::move(value)); }
  std::optional<std::string> value(std::string_view field) const { return allHTTPHeaderFields.get(field); }

  friend bool operator==(const URLRequest&, const URLRequest&) = default;
};

}  // namespace platform::net
