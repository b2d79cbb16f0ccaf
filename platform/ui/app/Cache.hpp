#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>

namespace ui {

// A thread-safe key-value store for things that can be made again (decoded
// frames, downloaded bytes). It never evicts by itself.
template <class Key, class Value>
class Cache {
public:
  void setObject(Value value, const Key& key) {
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(key, std::move(value));
  }
  std::optional<Value> object(const Key& key) const {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    return found->second;
  }
  void removeObject(const Key& key) {
    std::lock_guard lock(mutex_);
    entries_.erase(key);
  }
  void removeAllObjects() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

private:
  mutable std::mutex mutex_;
  std::map<Key, Value> entries_;
};

}  // namespace ui
