#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Where the library keeps its files, under the XDG base directories:
//   documents  $XDG_DATA_HOME/<app>/Documents
//   data       $XDG_DATA_HOME/<app>
//   caches     $XDG_CACHE_HOME/<app>
// with ~/.local/share and ~/.cache when the variables are unset. The host may
// rename <app> (default "talvik") or place each directory itself. Every
// accessor creates its directory when it is missing. What the host set lasts
// for the run (see RunState).
class FileLocations {
public:
  static std::filesystem::path documentsDirectory();
  static std::filesystem::path cachesDirectory();
  static std::filesystem::path dataDirectory();

  static std::string applicationName();
  static void setApplicationName(std::string name);
  static void setDocumentsDirectory(std::filesystem::path directory);
  static void setCachesDirectory(std::filesystem::path directory);
  static void setDataDirectory(std::filesystem::path directory);
};

constexpr std::filesystem::perms ownerReadWrite =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Writes a temporary file beside the destination, flushes it to disk and
// renames it over the destination: readers see the old file or the new one,
// never a part. On failure the old file is untouched and no temporary stays.
// The parent directory must exist.
bool writeFileAtomically(const std::filesystem::path& destination, std::span<const std::uint8_t> bytes,
                         std::filesystem::perms permissions = ownerReadWrite);
bool writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes,
                         std::filesystem::perms permissions = ownerReadWrite);

// Puts a new file in place only when nothing is there yet, so of writers that
// race for one name exactly one succeeds. Written whole and flushed first, like
// writeFileAtomically; on failure nothing is left behind.
enum class ExclusiveCreation { created, alreadyThere, failed };
ExclusiveCreation createFileExclusively(const std::filesystem::path& destination, std::string_view bytes,
                                        std::filesystem::perms permissions = ownerReadWrite);

// Larger than any file the library stores: keychain items, the device
// identifier, the translation cache, its own resources.
constexpr std::size_t maximumStoredFileSize = 16 * 1024 * 1024;

// What reading a stored file found: its contents, nothing there, something
// that can never be read as a stored file (not a regular file, larger than
// maximumStoredFileSize, a symlink loop: said on the console), or a failure
// that may pass (no free descriptor, no memory, a permission or I/O error),
// which tells nothing about what is stored.
struct StoredFileRead {
  enum class Outcome { read, missing, unusable, unreadable };
  Outcome outcome = Outcome::missing;
  std::string contents;  // when read
};
StoredFileRead readStoredFile(const std::filesystem::path& file);

// The contents when readStoredFile() read them, else nothing.
std::optional<std::string> readWholeFile(const std::filesystem::path& file);

}  // namespace platform
