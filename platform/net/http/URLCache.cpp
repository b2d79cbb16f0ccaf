#include "platform/net/http/URLCache.hpp"
#include "platform/foundation/Immortal.hpp"

namespace platform::net {

namespace {

std::size_t costOf(const CachedURLResponse& cached) {
  std::size_t cost = cached.data.size() + cached.response.url.absoluteString().size();
  for (const auto& [name, value] : cached.response.allHeaderFields) cost += name.size() + value.size();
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
    const auto entry = entries_.find(*key);
    if (entry == entries_.end()) return std::nullopt;
    recency_.splice(recency_.begin(), recency_, entry->second);
    found = entry->second->cached;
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
  if (const auto old = entries_.find(*key); old != entries_.end()) {
    usage_ -= old->second->cost;
    recency_.erase(old->second);
    entries_.erase(old);
  }
  if (cost > capacity_) return;
  evictBeyond(capacity_ - cost);
  recency_.push_front(Entry{*key, std::move(shared), cost});
  entries_.emplace(*key, recency_.begin());
  usage_ += cost;
}

void URLCache::removeCachedResponse(const URLRequest& request) {
  const auto key = keyFor(request);
  if (!key) return;
  std::lock_guard lock(mutex_);
  if (const auto entry = entries_.find(*key); entry != entries_.end()) {
    usage_ -= entry->second->cost;
    recency_.erase(entry->second);
    entries_.erase(entry);
  }
}

void URLCache::removeAllCachedResponses() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  recency_.clear();
  usage_ = 0;
}

std::size_t URLCache::currentUsage() const {
  std::lock_guard lock(mutex_);
  return usage_;
}

void URLCache::evictBeyond(std::size_t limit) {
  while (usage_ > limit && !recency_.empty()) {
    usage_ -= recency_.back().cost;
    entries_.erase(recency_.back().key);
    recency_.pop_back();
  }
}

}  // namespace platform::net
