/*
 * Stores each account's secret in a file of its own and remembers what was last read. A read
 * compares the file's current stamp with the remembered one and opens the file only when they
 * differ; save and remove forget the entry first. One mutex covers both the remembered entries and
 * the file work.
 */
#include "platform/keychain/FileItemStore.hpp"

#include <sys/stat.h>

#include <system_error>

#include "platform/foundation/FileLocations.hpp"

namespace platform {

namespace {

namespace fs = std::filesystem;

// Account names become file names: letters, digits, "_" and "-" stay, every
// other byte is written as "%XX", so no name can leave the directory.
std::string fileName(std::string_view account) {
  static constexpr char hex[] = "0123456789ABCDEF";
  // "a/b" becomes "item-a%2Fb". As "%" is itself escaped, two accounts cannot share a name, and
  // the prefix gives even an empty account one.
  std::string name = "item-";
  for (unsigned char c : account) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (plain) {
      name += static_cast<char>(c);
    } else {
      name += '%';
      name += hex[c >> 4];
      name += hex[c & 0xF];
    }
  }
  return name;
}

}  // namespace

fs::path FileItemStore::defaultDirectory() { return FileLocations::dataDirectory() / "keychain"; }

FileItemStore::FileItemStore(fs::path directory, Writer writer)
    : directory_(std::move(directory)), writer_(std::move(writer)) {
  // An empty writer selects the atomic write with owner-only access.
  if (!writer_) {
    writer_ = [](const fs::path& destination, std::span<const std::uint8_t> bytes) {
      return writeFileAtomically(destination, bytes, ownerReadWrite);
    };
  }
}

fs::path FileItemStore::itemPath(std::string_view account) const { return directory_ / fileName(account); }

bool FileItemStore::prepareDirectory() {
  std::error_code error;
  fs::create_directories(directory_, error);
  if (error) return false;
  // Set on each save, since create_directories leaves the mode of an existing directory alone.
  fs::permissions(directory_, fs::perms::owner_all, fs::perm_options::replace, error);
  return !error;
}

bool FileItemStore::save(std::string_view account, std::string_view secret) {
  std::lock_guard lock(mutex_);
  // A file's stamp alone may not tell two quick saves apart.
  kept_.erase(std::string(account));
  if (!prepareDirectory()) return false;
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size());
  // The entry is already forgotten, so after a failed write the next read still consults the file.
  return writer_(itemPath(account), bytes);
}

std::optional<std::string> FileItemStore::read(std::string_view account) {
  std::lock_guard lock(mutex_);
  const auto path = itemPath(account);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    kept_.erase(std::string(account));
    return std::nullopt;
  }
  // Taken before the contents are read: if the file changes in between, the older stamp will not
  // match next time and the file is read again.
  const FileStamp stamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                        static_cast<std::int64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
                        static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
  auto found = kept_.find(account);
  if (found != kept_.end() && found->second.stamp == stamp) return found->second.value;
  auto stored = readStoredFile(path);
  using Outcome = StoredFileRead::Outcome;
  if (stored.outcome == Outcome::missing || stored.outcome == Outcome::unreadable) {
    // Not kept: the next read tries the file again.
    kept_.erase(std::string(account));
    return std::nullopt;
  }
  std::optional<std::string> value;
  // For the outcomes left besides `read`, an empty value is kept, so the same file is not opened
  // again until its stamp changes.
  if (stored.outcome == Outcome::read) value = std::move(stored.contents);
  kept_.insert_or_assign(std::string(account), KeptItem{stamp, value});
  return value;
}

void FileItemStore::remove(std::string_view account) {
  std::lock_guard lock(mutex_);
  kept_.erase(std::string(account));
  std::error_code error;
  // The overload with an error code does not throw on a file system error, and a file that is
  // already gone is no error.
  fs::remove(itemPath(account), error);
}

}  // namespace platform
