/*
 * Keeps secrets in a map behind one mutex, with two switches that make saves fail. A refused save
 * returns before the map is touched, so the earlier value stays readable.
 */
#include "platform/keychain/MemoryItemStore.hpp"

namespace platform {

bool MemoryItemStore::save(std::string_view account, std::string_view secret) {
  std::lock_guard lock(mutex_);
  if (failsAll_ || failingAccount_ == account) return false;
  items_.insert_or_assign(std::string(account), std::string(secret));
  return true;
}

std::optional<std::string> MemoryItemStore::read(std::string_view account) {
  std::lock_guard lock(mutex_);
  auto found = items_.find(account);
  if (found == items_.end()) return std::nullopt;
  return found->second;
}

void MemoryItemStore::remove(std::string_view account) {
  std::lock_guard lock(mutex_);
  if (auto found = items_.find(account); found != items_.end()) items_.erase(found);
}

// Either value also clears the single failing account, so passing false makes saves to all
// accounts work again.
void MemoryItemStore::setFailsSaves(bool fails) {
  std::lock_guard lock(mutex_);
  failsAll_ = fails;
  failingAccount_.reset();
}

void MemoryItemStore::setFailsSaves(std::string account) {
  std::lock_guard lock(mutex_);
  failingAccount_ = std::move(account);
}

}  // namespace platform
