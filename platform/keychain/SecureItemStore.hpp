#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Installable.hpp"

namespace platform {

// The keychain's stand-in: small secrets addressed by account name. A save
// replaces the item atomically; a failed save leaves the previous value.
class SecureItemStore : public Installable<SecureItemStore> {
public:
  virtual ~SecureItemStore() = default;
  virtual bool save(std::string_view account, std::string_view secret) = 0;
  virtual std::optional<std::string> read(std::string_view account) = 0;
  virtual void remove(std::string_view account) = 0;

  // What shared() answers until another is installed: a FileItemStore under
  // the data directory.
  static std::shared_ptr<SecureItemStore> makeDefault();
};

}  // namespace platform
