#pragma once

#include <map>
#include <mutex>

#include "platform/keychain/SecureItemStore.hpp"

namespace platform {

// Items in memory, for tests; saves can be made to fail.
class MemoryItemStore : public SecureItemStore {
public:
  bool save(std::string_view account, std::string_view secret) override;
  std::optional<std::string> read(std::string_view account) override;
  void remove(std::string_view account) override;

  void setFailsSaves(bool fails);
  // Fail only saves to this account.
  void setFailsSaves(std::string account);

private:
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> items_;
  bool failsAll_ = false;
  std::optional<std::string> failingAccount_;
};

}  // namespace platform
