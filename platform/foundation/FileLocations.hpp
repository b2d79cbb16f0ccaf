#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// What reading a file that a host or the disk names gave. Only a regular file
// is read: anything else (a folder, a pipe, a device, a socket, a symlink
// loop) is notAFile at once, without waiting for a writer. A file larger than
// the limit, by its size or by what it gives (a pseudo-file says 0 bytes, a
// file may grow), is tooLarge once one byte past the limit has come, the rest
// unread. Any other failure (a permission, I/O or memory error) is failed.
struct FileReadStatus {
  enum class Outcome { read, missing, notAFile, tooLarge, failed };
  Outcome outcome = Outcome::missing;
  int error = 0;  // the errno of a failure, when there was one
  std::size_t maximumSize = 0;

  bool read() const { return outcome == Outcome::read; }
  // Why nothing was read, for a log line.
  std::string description() const;
};

template <class Buffer>
struct FileRead : FileReadStatus {
  Buffer contents;  // when read
};

// Reads the whole regular file when it holds at most maximumSize bytes.
// Buffer is std::string or std::vector<std::uint8_t>.
template <class Buffer>
FileRead<Buffer> readRegularFile(const std::filesystem::path& file, std::size_t maximumSize);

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
