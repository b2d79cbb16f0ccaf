/*
 * Chooses the file-backed store, in its default directory, as the default secret store.
 */
#include "platform/keychain/SecureItemStore.hpp"

#include "platform/keychain/FileItemStore.hpp"

namespace platform {

std::shared_ptr<SecureItemStore> SecureItemStore::makeDefault() { return std::make_shared<FileItemStore>(); }

}  // namespace platform
