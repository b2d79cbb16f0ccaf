/*
 * Works out the directories for the library's files, and reads and writes whole files. The
 * directory accessors use a path set by the host, or else build one from the environment and the
 * application name; both settings live in one Overrides object of the current RunState, under its
 * mutex. Both kinds of write first flush a temporary file beside the destination and differ in how
 * it gets its final name: one replaces what is there, the other is meant to refuse. Reads go
 * through readRegularFile, which checks the name, opens it, checks again and reads up to a limit;
 * readStoredFile and readWholeFile then narrow its outcome step by step.
 */
#include "platform/foundation/FileLocations.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/RunState.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* defaultApplicationName = "talvik";

// The mutex guards all the other fields. An unset path is worked out anew on each call, so a later
// change of the application name shows at once.
struct Overrides {
  std::mutex mutex;
  std::string applicationName = defaultApplicationName;
  std::optional<fs::path> documents;
  std::optional<fs::path> caches;
  std::optional<fs::path> data;
};

fs::path homeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return home;
  }
  // The entry lies in storage that a later getpwuid call may overwrite, so the directory is copied
  // into the returned path at once.
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return fs::temp_directory_path();
}

// The base directories only count when they are absolute paths.
fs::path baseDirectory(const char* variable, const fs::path& fallbackBelowHome) {
  if (const char* value = std::getenv(variable); value != nullptr) {
    fs::path path(value);
    // An empty value makes an empty path, which is not absolute, so it leads to the fallback just
    // as a relative one does.
    if (path.is_absolute()) {
      return path;
    }
  }
  return homeDirectory() / fallbackBelowHome;
}

// The error is dropped and the path returned even when the directory could not be made; the caller
// finds out when it uses the path.
fs::path ensureExists(fs::path directory) {
  std::error_code ignored;
  fs::create_directories(directory, ignored);
  return directory;
}

// The pointer to member lets one function serve all three directories. A path set by the host is
// taken as it stands, without application name or leaf. Otherwise, with XDG_DATA_HOME=/srv and the
// default name, the documents directory becomes /srv/talvik/Documents.
fs::path resolve(std::optional<fs::path> Overrides::*slot, const char* variable, const fs::path& fallback,
                 const char* leaf) {
  auto store = RunState::current();
  auto& state = store->get<Overrides>();
  fs::path directory;
  {
    std::lock_guard lock(state.mutex);
    if (const auto& chosen = state.*slot) {
      directory = *chosen;
    } else {
      directory = baseDirectory(variable, fallback) / state.applicationName;
      if (leaf != nullptr) {
        directory /= leaf;
      }
    }
  }
  // Runs after the lock is released, so a slow disk does not hold up other users of the settings.
  return ensureExists(std::move(directory));
}

// Only records the path; the directory is created when resolve() next hands it out.
void setOverride(std::optional<fs::path> Overrides::*slot, fs::path directory) {
  auto store = RunState::current();
  auto& state = store->get<Overrides>();
  std::lock_guard lock(state.mutex);
  state.*slot = std::move(directory);
}

// Sole owner of a descriptor, closing it on every way out of a scope. Copies are forbidden because
// two owners would close the same number twice.
class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { close(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  bool close() {
    if (fd_ < 0) {
      return true;
    }
    // fd_ becomes -1 before the result is known, so the destructor cannot close the number again
    // when it may already belong to another file.
    return ::close(std::exchange(fd_, -1)) == 0;
  }

private:
  int fd_;
};

// write() may take fewer bytes than offered: if 4 of 10 are taken, the loop goes on with the other
// 6. An interrupted call wrote nothing and is repeated.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Makes the rename itself durable; a failure here does not undo the write.
void syncDirectory(const fs::path& directory) {
  FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) {
    ::fsync(fd.get());
  }
}

// A bare name such as "a.txt" has an empty parent path, which open() would refuse; "." names the
// same directory.
fs::path directoryOf(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// A temporary file beside the destination with the bytes flushed to disk;
// nothing (and no file) when that fails.
std::optional<std::string> writeTemporaryBeside(const fs::path& destination, const char* data, std::size_t size,
                                                fs::perms permissions) {
  // A path that ends in a slash has no file name to build on.
  if (destination.filename().empty()) {
    return std::nullopt;
  }
  // Staying in the destination's directory avoids crossing file systems, which neither rename nor
  // link can do. mkostemp overwrites the six X in this very string, so afterwards it holds the
  // real name.
  std::string temporary = (directoryOf(destination) / ("." + destination.filename().string() + ".tmp-XXXXXX")).string();
  FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd.valid()) {
    return std::nullopt;
  }
  // The flush comes last so that it covers the mode as well as the bytes. fchmod, unlike the mode
  // given to open, is not reduced by the umask.
  const bool written = writeAll(fd.get(), data, size) &&
                       ::fchmod(fd.get(), static_cast<mode_t>(permissions & fs::perms::mask)) == 0 &&
                       ::fsync(fd.get()) == 0;
  // close() stands first so that it runs even when writing failed. Its own error counts too, since
  // some file systems report a failed write only then.
  if (!fd.close() || !written) {
    ::unlink(temporary.c_str());
    return std::nullopt;
  }
  return temporary;
}

bool writeAtomically(const fs::path& destination, const char* data, std::size_t size, fs::perms permissions) {
  const auto temporary = writeTemporaryBeside(destination, data, size, permissions);
  if (!temporary) {
    return false;
  }
  if (::rename(temporary->c_str(), destination.c_str()) != 0) {
    ::unlink(temporary->c_str());
    return false;
  }
  syncDirectory(directoryOf(destination));
  return true;
}

void ignoring(const fs::path& file, std::string_view reason) {
  Console::print("Ignoring " + file.string() + ": " + std::string(reason));
}

// What cannot be opened is missing, or not a file where what stands there can
// never be read as one (a symlink loop, a socket); any other failure (no free
// descriptor, no memory, a permission or I/O error) may pass.
FileReadStatus::Outcome openFailure(int error) {
  using Outcome = FileReadStatus::Outcome;
  switch (error) {
    case ENOENT:
    // Some part of the path before the last is not a directory, so nothing can exist below it.
    case ENOTDIR: return Outcome::missing;
    case ELOOP:
    case ENXIO:
    case ENODEV: return Outcome::notAFile;
    // The file's size does not fit the type the call would report it in.
    case EOVERFLOW: return Outcome::tooLarge;
    default: return Outcome::failed;
  }
}

// Buffer appears in no parameter, so callers must name it. The contents stay empty, and
// maximumSize is kept for description().
template <class Buffer>
FileRead<Buffer> refused(FileReadStatus::Outcome outcome, int error, std::size_t maximumSize) {
  FileRead<Buffer> result;
  result.outcome = outcome;
  result.error = error;
  result.maximumSize = maximumSize;
  return result;
}

// Reads until the end of the file or until `limit` bytes have come, into a
// buffer first sized for what the file says it holds (a pseudo-file says 0);
// answers 0 or the errno.
template <class Buffer>
int readUpTo(int fd, std::size_t limit, std::size_t statedSize, Buffer& contents) {
  constexpr std::size_t chunk = 64 * 1024;
  // One byte past the stated size finds the end without another round.
  contents.resize(std::min(limit, statedSize == 0 ? chunk : statedSize + 1));
  // Counts the bytes really read; contents.size() is only the room for them until the final
  // resize.
  std::size_t filled = 0;
  while (true) {
    if (filled == contents.size()) {
      if (filled >= limit) break;
      // Doubles the room, but to no less than a chunk: a file that said 10 bytes and grew goes
      // from 11 to 65536, then 131072, up to the limit.
      contents.resize(std::min(limit, std::max(filled * 2, chunk)));
    }
    const ssize_t count = ::read(fd, contents.data() + filled, contents.size() - filled);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // The step above always leaves room, so the request is never for zero bytes and a count of 0
    // means the end of the file.
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  contents.resize(filled);
  // Only a file that stated no size got a guessed buffer, which may be far larger than what came.
  if (statedSize == 0) contents.shrink_to_fit();
  return 0;
}

// Unlike rename, link never replaces what is there. A file system without hard
// links (vfat, some FUSE mounts) gets a rename that refuses to replace, and one
// without that either the plain rename, the last writer winning, so the file is
// still stored. Answers 0 or the errno of the failure.
int placeWithoutReplacing(const std::string& temporary, const fs::path& destination) {
  // On success the flushed file has two names, and the unlink below removes the temporary one. The
  // error is kept in a variable because that unlink may change errno.
  int error = ::link(temporary.c_str(), destination.c_str()) == 0 ? 0 : errno;
  if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS) {
    error = ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    if (error == EINVAL || error == ENOSYS) {
      error = ::rename(temporary.c_str(), destination.c_str()) == 0 ? 0 : errno;
    }
  }
  ::unlink(temporary.c_str());
  return error;
}

// Not blocking: opening a pipe would wait for a writer.
int openWithoutBlocking(const fs::path& file) {
  // Only an interrupted open is repeated; for other failures errno is left for the caller to read.
  while (true) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Inode numbers repeat across file systems, so the device has to match as well.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

fs::path FileLocations::documentsDirectory() {
  // Shares its base with dataDirectory() but not its override: placing the data directory
  // elsewhere does not move the documents.
  return resolve(&Overrides::documents, "XDG_DATA_HOME", ".local/share", "Documents");
}

fs::path FileLocations::cachesDirectory() { return resolve(&Overrides::caches, "XDG_CACHE_HOME", ".cache", nullptr); }

fs::path FileLocations::dataDirectory() { return resolve(&Overrides::data, "XDG_DATA_HOME", ".local/share", nullptr); }

std::string FileLocations::applicationName() {
  auto store = RunState::current();
  auto& state = store->get<Overrides>();
  std::lock_guard lock(state.mutex);
  return state.applicationName;
}

void FileLocations::setApplicationName(std::string name) {
  auto store = RunState::current();
  auto& state = store->get<Overrides>();
  std::lock_guard lock(state.mutex);
  // An empty name would put the files straight into the base directory, so it brings back the
  // default. Directories set by the host do not depend on the name.
  state.applicationName = name.empty() ? defaultApplicationName : std::move(name);
}

void FileLocations::setDocumentsDirectory(fs::path directory) {
  setOverride(&Overrides::documents, std::move(directory));
}

void FileLocations::setCachesDirectory(fs::path directory) { setOverride(&Overrides::caches, std::move(directory)); }

void FileLocations::setDataDirectory(fs::path directory) { setOverride(&Overrides::data, std::move(directory)); }

bool writeFileAtomically(const fs::path& destination, std::span<const std::uint8_t> bytes, fs::perms permissions) {
  return writeAtomically(destination, reinterpret_cast<const char*>(bytes.data()), bytes.size(), permissions);
}

bool writeFileAtomically(const fs::path& destination, std::string_view bytes, fs::perms permissions) {
  return writeAtomically(destination, bytes.data(), bytes.size(), permissions);
}

ExclusiveCreation createFileExclusively(const fs::path& destination, std::string_view bytes, fs::perms permissions) {
  const auto temporary = writeTemporaryBeside(destination, bytes.data(), bytes.size(), permissions);
  if (!temporary) {
    return ExclusiveCreation::failed;
  }
  const int error = placeWithoutReplacing(*temporary, destination);
  // The temporary is already gone here, whatever the result. Only EEXIST says that the name was
  // taken.
  if (error != 0) {
    return error == EEXIST ? ExclusiveCreation::alreadyThere : ExclusiveCreation::failed;
  }
  syncDirectory(directoryOf(destination));
  return ExclusiveCreation::created;
}

// The errno text is added only when there is one: a symlink loop reads "not a regular file (Too
// many levels of symbolic links)", while a folder, refused with error 0, gets the first part
// alone.
std::string FileReadStatus::description() const {
  const auto withError = [this](std::string text) {
    return error == 0 ? text : text + " (" + std::generic_category().message(error) + ")";
  };
  switch (outcome) {
    case Outcome::read: return "read";
    case Outcome::missing: return error == 0 ? "no such file" : std::generic_category().message(error);
    case Outcome::notAFile: return withError("not a regular file");
    case Outcome::tooLarge: return withError("larger than " + std::to_string(maximumSize) + " bytes");
    case Outcome::failed: break;
  }
  return error == 0 ? "cannot be read" : std::generic_category().message(error);
}

template <class Buffer>
FileRead<Buffer> readRegularFile(const fs::path& file, std::size_t maximumSize) {
  using Outcome = FileReadStatus::Outcome;
  // Looked at before opening: opening a device runs its driver.
  struct stat named {};
  if (::stat(file.c_str(), &named) != 0) {
    // Copied at once, before another call can change errno. stat follows symlinks, so a link to a
    // regular file is accepted.
    const int error = errno;
    return refused<Buffer>(openFailure(error), error, maximumSize);
  }
  if (!S_ISREG(named.st_mode)) return refused<Buffer>(Outcome::notAFile, 0, maximumSize);

  FileDescriptor fd(openWithoutBlocking(file));
  if (!fd.valid()) {
    const int error = errno;
    return refused<Buffer>(openFailure(error), error, maximumSize);
  }
  // Checked again on what was opened: something else may have been swapped in.
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return refused<Buffer>(Outcome::failed, errno, maximumSize);
  if (!S_ISREG(status.st_mode) || !sameFile(named, status)) return refused<Buffer>(Outcome::notAFile, 0, maximumSize);
  // O_NONBLOCK was wanted for the open alone and is cleared before reading. F_SETFL sets the
  // status flags as a whole, so the present ones are fetched first and only this one is taken out.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return refused<Buffer>(Outcome::failed, errno, maximumSize);
  }
  const auto size = static_cast<std::uintmax_t>(status.st_size);
  // Refused on the stated size, before any buffer is allocated.
  if (size > maximumSize) return refused<Buffer>(Outcome::tooLarge, 0, maximumSize);

  // One byte past the limit tells a file larger than it says.
  const std::size_t limit = maximumSize < SIZE_MAX ? maximumSize + 1 : maximumSize;
  FileRead<Buffer> result;
  result.maximumSize = maximumSize;
  // The buffer grows inside readUpTo. Running out of memory there becomes an outcome like any
  // other, with ENOMEM as its error.
  try {
    if (const int error = readUpTo(fd.get(), limit, static_cast<std::size_t>(size), result.contents)) {
      return refused<Buffer>(Outcome::failed, error, maximumSize);
    }
  } catch (const std::bad_alloc&) {
    return refused<Buffer>(Outcome::failed, ENOMEM, maximumSize);
  }
  // With a maximum of 10 the limit is 11: ten bytes pass, an eleventh shows that the file is too
  // large.
  if (result.contents.size() > maximumSize) return refused<Buffer>(Outcome::tooLarge, 0, maximumSize);
  result.outcome = Outcome::read;
  return result;
}

// The template's body is in this source file, so only the buffer types instantiated here can be
// linked; another type needs its own line.
template FileRead<std::string> readRegularFile(const fs::path& file, std::size_t maximumSize);
template FileRead<std::vector<std::uint8_t>> readRegularFile(const fs::path& file, std::size_t maximumSize);

StoredFileRead readStoredFile(const fs::path& file) {
  using Outcome = StoredFileRead::Outcome;
  auto read = readRegularFile<std::string>(file, maximumStoredFileSize);
  switch (read.outcome) {
    case FileReadStatus::Outcome::read: return {Outcome::read, std::move(read.contents)};
    case FileReadStatus::Outcome::missing: return {Outcome::missing, {}};
    case FileReadStatus::Outcome::notAFile:
    // Only these outcomes are reported, as trying again would not help.
    case FileReadStatus::Outcome::tooLarge: ignoring(file, read.description()); return {Outcome::unusable, {}};
    case FileReadStatus::Outcome::failed: break;
  }
  // Kept apart from missing, so that a caller does not take a passing failure for an empty store.
  return {Outcome::unreadable, {}};
}

std::optional<std::string> readWholeFile(const fs::path& file) {
  auto stored = readStoredFile(file);
  if (stored.outcome != StoredFileRead::Outcome::read) {
    return std::nullopt;
  }
  // contents is a member of the local, not the local itself, so without the move it would be
  // copied.
  return std::move(stored.contents);
}

}  // namespace platform
