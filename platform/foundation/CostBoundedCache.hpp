#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace platform {

// Values by string key, bounded by the sum of their costs: storing past the
// capacity evicts the least recently used first, and a value that alone costs
// more than the capacity is not kept. Not thread-safe; its owner guards it.
template <class Value>
class CostBoundedCache {
public:
  explicit CostBoundedCache(std::size_t capacity) : capacity_(capacity) {}

  // The value under the key, now the most recently used; null when absent.
  const Value* find(const std::string& key) {
    const auto entry = entries_.find(key);
    if (entry == entries_.end()) return nullptr;
    recency_.splice(recency_.begin(), recency_, entry->second);
    return &entry->second->value;
  }
  bool contains(const std::string& key) const { return entries_.contains(key); }

  // Replaces what the key held.
  void store(const std::string& key, Value value, std::size_t cost) {
    remove(key);
    if (cost > capacity_) return;
    evictBeyond(capacity_ - cost);
    recency_.push_front(Entry{key, std::move(value), cost});
    entries_.emplace(key, recency_.begin());
    usage_ += cost;
  }
  void remove(const std::string& key) {
    const auto entry = entries_.find(key);
    if (entry == entries_.end()) return;
    usage_ -= entry->second->cost;
    recency_.erase(entry->second);
    entries_.erase(entry);
  }
  void clear() {
    entries_.clear();
    recency_.clear();
    usage_ = 0;
  }

  std::size_t capacity() const { return capacity_; }
  // Evicts what no longer fits.
  void setCapacity(std::size_t capacity) {
    capacity_ = capacity;
    evictBeyond(capacity_);
  }
  // The sum of the costs held.
  std::size_t usage() const { return usage_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

private:
  struct Entry {
    std::string key;
    Value value;
    std::size_t cost = 0;
  };

  void evictBeyond(std::size_t limit) {
    while (usage_ > limit && !recency_.empty()) {
      usage_ -= recency_.back().cost;
      entries_.erase(recency_.back().key);
      recency_.pop_back();
    }
  }

  std::size_t capacity_;
  std::list<Entry> recency_;  // most recently used first
  std::unordered_map<std::string, typename std::list<Entry>::iterator> entries_;
  std::size_t usage_ = 0;
};

}  // namespace platform
