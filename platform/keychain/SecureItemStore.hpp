#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The keychain's stand-in: small secrets addressed by account name. A save
// replaces the item atomically; a failed save leaves the previous value.
class SecureItemStore {
public:
  virtual ~SecureItemStore() = default;
  virtual bool save(std::string_view account, std::string_view secret) = 0;
  virtual std::optional<std::string> read(std::string_view account) = 0;
  virtual void remove(std::string_view account) = 0;

  // A FileItemStore under the data directory unless another was installed.
  static std::shared_ptr<SecureItemStore> shared();
  // An empty pointer restores the default.
  static void setShared(std::shared_ptr<SecureItemStore> store);
};

}  // namespace platform
