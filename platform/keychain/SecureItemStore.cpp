#include "platform/keychain/SecureItemStore.hpp"

#include "platform/keychain/FileItemStore.hpp"
#include "platform/foundation/Slot.hpp"

namespace platform {

namespace {
Slot<std::shared_ptr<SecureItemStore>> installed;
}  // namespace

std::shared_ptr<SecureItemStore> SecureItemStore::shared() {
  return installed.getOrMake([] { return std::make_shared<FileItemStore>(); });
}

void SecureItemStore::setShared(std::shared_ptr<SecureItemStore> store) { installed.set(std::move(store)); }

}  // namespace platform
