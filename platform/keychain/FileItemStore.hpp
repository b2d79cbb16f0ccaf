#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "platform/keychain/SecureItemStore.hpp"

namespace platform {

// Items as files: one 0600 file per account in a 0700 directory, each save
// written to a temporary file and renamed over the old one. An item is read
// from its file once and kept while the file stays the same one, so asking
// again costs one stat, not a read. A read that failed (no free descriptor,
// say) answers nothing and is not kept.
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
  // What tells one version of an item's file from another: a save renames a
  // new file over the old one.
  struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
  };
  struct KeptItem {
    FileStamp stamp;
    std::optional<std::string> value;
  };

  bool prepareDirectory();

  std::filesystem::path directory_;
  Writer writer_;
  std::mutex mutex_;
  std::map<std::string, KeptItem, std::less<>> kept_;
};

}  // namespace platform
