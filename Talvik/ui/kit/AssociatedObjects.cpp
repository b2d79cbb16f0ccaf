#include "Talvik/ui/kit/AssociatedObjects.hpp"

#include <map>
#include <mutex>
#include <vector>

namespace talvik {

namespace {

struct Entry {
  std::weak_ptr<void> lifetime;
  std::map<std::string, std::shared_ptr<void>> values;
};

std::mutex mutex;
std::map<const ui::Object*, Entry>& table() {
  static std::map<const ui::Object*, Entry> entries;
  return entries;
}

// Entries of objects that are gone, including one whose address is now reused.
// Their values move to `released`, to be dropped outside the lock.
void prune(std::vector<Entry>& released) {
  auto& entries = table();
  for (auto it = entries.begin(); it != entries.end();) {
    if (!it->second.lifetime.expired()) {
      ++it;
      continue;
    }
    released.push_back(std::move(it->second));
    it = entries.erase(it);
  }
}

}  // namespace

std::shared_ptr<void> AssociatedObjects::get(const ui::Object& owner, const std::string& key) {
  std::lock_guard lock(mutex);
  auto found = table().find(&owner);
  if (found == table().end() || found->second.lifetime.expired()) return nullptr;
  auto value = found->second.values.find(key);
  return value == found->second.values.end() ? nullptr : value->second;
}

void AssociatedObjects::set(const ui::Object& owner, const std::string& key, std::shared_ptr<void> value) {
  // Dropped outside the lock: a value's destructor may come back here.
  std::vector<Entry> released;
  std::shared_ptr<void> replaced;
  std::lock_guard lock(mutex);
  prune(released);
  auto& entry = table()[&owner];
  if (entry.lifetime.expired()) {
    entry.lifetime = owner.lifetime();
    entry.values.clear();
  }
  auto& slot = entry.values[key];
  replaced = std::move(slot);
  if (value)
    slot = std::move(value);
  else
    entry.values.erase(key);
}

}  // namespace talvik
