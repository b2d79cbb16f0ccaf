#include "platform/keychain/SecureItemStore.hpp"

#include <mutex>

#include "platform/keychain/FileItemStore.hpp"
#include "platform/foundation/Immortal.hpp"

namespace platform {

namespace {
std::mutex mutex;
Immortal<std::shared_ptr<SecureItemStore>> installed;
}  // namespace

std::shared_ptr<SecureItemStore> SecureItemStore::shared() {
  std::lock_guard lock(mutex);
  if (!*installed) *installed = std::make_shared<FileItemStore>();
  return *installed;
}

void SecureItemStore::setShared(std::shared_ptr<SecureItemStore> store) {
  std::lock_guard lock(mutex);
  *installed = std::move(store);
}

}  // namespace platform
