#include "platform/net/http/URLCache.hpp"
#include "platform/foundation/Immortal.hpp"

namespace platform::net {

namespace {

// What a field holds beside its text: its strings and its node in the index
// by name, which keeps a second copy of the name.
constexpr std::size_t perFieldCost = 128;

std::size_t costOf(const CachedURLResponse& cached) {
  std::size_t cost = cached.data.size() + cached.response.url.absoluteString().size();
  for (const auto& [name, value] : cached.response.allHeaderFields)
    cost += perFieldCost + 2 * name.size() + value.size();
  return cost;
}

}  // namespace

std::shared_ptr<URLCache> URLCache::shared() {
  static const Immortal<std::shared_ptr<URLCache>> cache(std::make_shared<URLCache>());
  return *cache;
}

std::optional<std::string> URLCache::keyFor(const URLRequest& request) {
  if (!request.url || request.httpMethod != "GET") return std::nullopt;
  return request.url->absoluteString();
}

std::optional<CachedURLResponse> URLCache::cachedResponse(const URLRequest& request) {
  const auto key = keyFor(request);
  if (!key) return std::nullopt;
  std::shared_ptr<const CachedURLResponse> found;
  {
    std::lock_guard lock(mutex_);
    const auto* entry = cache_.find(*key);
    if (!entry) return std::nullopt;
    found = *entry;
  }
  // Copied outside the lock: a large image does not hold up other threads.
  return *found;
}

void URLCache::storeCachedResponse(CachedURLResponse cached, const URLRequest& request) {
  const auto key = keyFor(request);
  if (!key) return;
  const std::size_t cost = costOf(cached);
  auto shared = std::make_shared<const CachedURLResponse>(std::move(cached));
  std::lock_guard lock(mutex_);
  cache_.store(*key, std::move(shared), cost);
}

void URLCache::removeCachedResponse(const URLRequest& request) {
  const auto key = keyFor(request);
  if (!key) return;
  std::lock_guard lock(mutex_);
  cache_.remove(*key);
}

void URLCache::removeAllCachedResponses() {
  std::lock_guard lock(mutex_);
  cache_.clear();
}

std::size_t URLCache::capacity() const {
  std::lock_guard lock(mutex_);
  return cache_.capacity();
}

std::size_t URLCache::currentUsage() const {
  std::lock_guard lock(mutex_);
  return cache_.usage();
}

}  // namespace platform::net
