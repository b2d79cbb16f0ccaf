#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "Talvik/api/HTTPMethod.hpp"
#include "Talvik/core/Error.hpp"
#include "Talvik/core/Promise.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/net/http/HeaderMap.hpp"

namespace talvik {

using Data = std::vector<std::uint8_t>;
// Per-call header fields, set in order after the default ones.
using HTTPHeaders = platform::net::HeaderMap;

// The transport of the REST calls, so callers can be handed another one.
class HTTPClientProtocol {
public:
  using Success = std::function<void(Data)>;
  using Failure = std::function<void(Error)>;

  virtual ~HTTPClientProtocol() = default;

  // Exactly one callback runs: on the "promises" queue, or at once on the
  // caller's thread for a cache hit and for a URL that cannot be formed.
  virtual void request(const platform::URL& url, HTTPMethod method,
                       const std::vector<platform::URLQueryItem>& queryItems, const HTTPHeaders& headers,
                       std::optional<Data> body, bool useCache, Success success, Failure failure) const = 0;

  // Fulfilled with the destination once the file is in place there.
  virtual Promise<std::filesystem::path> download(const platform::URL& url, const HTTPHeaders& headers,
                                                  const std::filesystem::path& destination) const = 0;
};

}  // namespace talvik
