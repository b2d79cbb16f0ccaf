#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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
  explicit URLCache(std::size_t capacity = defaultCapacity) : capacity_(capacity) {}

  // Nothing for requests other than GET or without a URL.
  std::optional<CachedURLResponse> cachedResponse(const URLRequest& request);
  void storeCachedResponse(CachedURLResponse cached, const URLRequest& request);
  void removeCachedResponse(const URLRequest& request);
  void removeAllCachedResponses();

  std::size_t capacity() const { return capacity_; }
  std::size_t currentUsage() const;

private:
  struct Entry {
    std::string key;
    std::shared_ptr<const CachedURLResponse> cached;
    std::size_t cost = 0;
  };

  static std::optional<std::string> keyFor(const URLRequest& request);
  void evictBeyond(std::size_t limit);

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::list<Entry> recency_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> entries_;
  std::size_t usage_ = 0;
};

}  // namespace platform::net
