#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>

#include "platform/keychain/SecureItemStore.hpp"

namespace platform {

// Items as files: one 0600 file per account in a 0700 directory, each save
// written to a temporary file and renamed over the old one.
class FileItemStore : public SecureItemStore {
public:
  using Writer = std::function<bool(const std::filesystem::path&, std::span<const std::uint8_t>)>;

  // The default directory is "keychain" under the data directory.
  static std::filesystem::path defaultDirectory();

  explicit FileItemStore(std::filesystem::path directory = defaultDirectory(), Writer writer = nullptr);

  bool save(std::string_view account, std::string_view secret) override;
  std::optional<std::string> read(std::string_view account) override;
  void remove(std::string_view account) override;

  // The file that holds an account's item.
  std::filesystem::path itemPath(std::string_view account) const;

private:
  bool prepareDirectory();

  std::filesystem::path directory_;
  Writer writer_;
  std::mutex mutex_;
};

}  // namespace platform
