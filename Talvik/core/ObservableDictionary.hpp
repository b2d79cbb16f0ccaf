/*
 * Wraps a map so that its owner hears of changes through one callback, which runs synchronously on
 * the changing thread.
 */
#pragma once

#include <functional>
#include <map>
#include <utility>

namespace talvik {

// A dictionary that calls `didChange` after every change made through it.
template <class Key, class Value>
class ObservableDictionary {
public:
  std::function<void()> didChange;

  const std::map<Key, Value>& dictionary() const { return dictionary_; }

  // Notifies even when the new value equals the old one.
  void setValue(const Key& key, Value value) {
    dictionary_[key] = std::move(value);
    changed();
  }
  void removeValue(const Key& key) {
    // Removing an absent key changes nothing and stays silent.
    if (dictionary_.erase(key) > 0) changed();
  }
  void setDictionary(std::map<Key, Value> dictionary) {
    dictionary_ = std::move(dictionary);
    changed();
  }

private:
  void changed() {
    if (didChange) didChange();
  }

  std::map<Key, Value> dictionary_;
};

}  // namespace talvik
