#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/CostBoundedCache.hpp"
#include "platform/net/http/HTTPURLResponse.hpp"
#include "platform/net/http/URLRequest.hpp"

namespace platform::net {

struct CachedURLResponse {
  HTTPURLResponse response;
  std::vector<std::uint8_t> data;

  friend bool operator==(const CachedURLResponse&, const CachedURLResponse&) = default;
};

// A small in-memory cache of answers to GET requests, keyed by the request's
// URL. When the stored bytes pass the capacity the least recently used
// answers go; an answer larger than the whole capacity is not kept.
// Safe to use from any thread.
class URLCache {
public:
  static constexpr std::size_t defaultCapacity = 20 * 1024 * 1024;

  static std::shared_ptr<URLCache> shared();
  explicit URLCache(std::size_t capacity = defaultCapacity) : cache_(capacity) {}

  // Nothing for requests other than GET or without a URL.
  std::optional<CachedURLResponse> cachedResponse(const URLRequest& request);
  void storeCachedResponse(CachedURLResponse cached, const URLRequest& request);
  void removeCachedResponse(const URLRequest& request);
  void removeAllCachedResponses();

  std::size_t capacity() const;
  std::size_t currentUsage() const;

private:
  static std::optional<std::string> keyFor(const URLRequest& request);

  mutable std::mutex mutex_;
  CostBoundedCache<std::shared_ptr<const CachedURLResponse>> cache_;
};

}  // namespace platform::net
