#include "platform/foundation/HostApplication.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/foundation/Console.hpp"
#include "platform/foundation/FileLocations.hpp"
#include "platform/foundation/RunState.hpp"
#include "platform/foundation/UUID.hpp"

namespace platform {

namespace {

constexpr const char* identifierFileName = "device-identifier";
constexpr const char* identifierLockName = "device-identifier.lock";
// Another process holds the lock only while it reads or makes the identifier;
// one that holds it longer is not waited for.
constexpr auto identifierLockWait = std::chrono::seconds(2);
constexpr auto identifierLockRetry = std::chrono::milliseconds(2);
constexpr std::size_t maximumIdentifierLength = 256;

// Across stores, so a value kept from an earlier run never matches a later one.
std::atomic<std::uint64_t> lastRevision{0};

std::uint64_t nextRevision() { return ++lastRevision; }

struct State {
  std::mutex mutex;
  std::atomic<std::uint64_t> revision{nextRevision()};
  HostApplicationInfo info;
  std::optional<std::string> deviceIdentifier;
};

bool isHeaderSafe(const std::string& text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; });
}

bool isUsableIdentifier(const std::string& text) {
  return !text.empty() && text.size() <= maximumIdentifierLength && isHeaderSafe(text);
}

std::string orUnknown(std::string value) { return !value.empty() && isHeaderSafe(value) ? value : "unknown"; }

std::filesystem::path identifierFile() { return FileLocations::dataDirectory() / identifierFileName; }

std::optional<std::string> usableIdentifier(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  if (!isUsableIdentifier(*text)) return std::nullopt;
  return text;
}

// Tells one file standing at a name from another that replaced it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

std::optional<FileIdentity> identityOf(const std::filesystem::path& file) {
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

// What stands where the identifier is kept: a usable identifier, a damaged
// file, nothing, or a file that could not be read this time (no free
// descriptor, say), which may read well the next time.
struct StoredIdentifier {
  std::optional<std::string> identifier;
  std::optional<FileIdentity> damaged;
  bool unreadable = false;
};

StoredIdentifier findStoredIdentifier(const std::filesystem::path& file) {
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? StoredIdentifier{} : StoredIdentifier{{}, {}, true};
  }
  const FileIdentity identity{status.st_dev, status.st_ino};
  auto stored = readStoredFile(file);
  if (stored.outcome == StoredFileRead::Outcome::unreadable) return {{}, {}, true};
  if (stored.outcome == StoredFileRead::Outcome::read) {
    if (auto identifier = usableIdentifier(std::move(stored.contents))) return {std::move(identifier), {}};
  }
  return {std::nullopt, identity};
}

// Held while this process reads or makes the stored identifier, so processes
// that start together over a damaged file agree on the one that replaces it.
// Without it (a read-only folder, a holder that does not let go) the
// identifier is read or made as before, and a console line says why.
class IdentifierLock {
public:
  explicit IdentifierLock(const std::filesystem::path& file)
      : fd_(::open(file.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600)) {
    if (fd_ < 0) {
      reportUnlocked(file, errno);
      return;
    }
    const auto giveUpAt = std::chrono::steady_clock::now() + identifierLockWait;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      if (error == EINTR) continue;
      if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= giveUpAt) {
        reportUnlocked(file, error);
        ::close(std::exchange(fd_, -1));
        return;
      }
      std::this_thread::sleep_for(identifierLockRetry);
    }
  }
  ~IdentifierLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  IdentifierLock(const IdentifierLock&) = delete;
  IdentifierLock& operator=(const IdentifierLock&) = delete;

private:
  static void reportUnlocked(const std::filesystem::path& file, int error) {
    Console::print("Cannot lock " + file.string() + " (" +
                   (error == EWOULDBLOCK ? std::string("held by another process")
                                         : std::system_category().message(error)) +
                   "), reading the device identifier without it");
  }

  int fd_;
};

// The stored identifier, or a new one stored in its place. Processes that
// start together each try to create the file; the first one wins and the
// others read its identifier. A damaged file is given up only while it is
// still the one found damaged, not one another process has put there since.
// Nothing when the stored one could not be read this time: it stays.
std::optional<std::string> storedOrNewIdentifier() {
  constexpr int attempts = 3;
  const auto file = identifierFile();
  const IdentifierLock lock(FileLocations::dataDirectory() / identifierLockName);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const auto stored = findStoredIdentifier(file);
    if (stored.identifier) return *stored.identifier;
    if (stored.unreadable) {
      Console::print("Cannot read " + file.string() + " for now; it is kept and a temporary device identifier is sent");
      return std::nullopt;
    }
    if (stored.damaged && identityOf(file) == stored.damaged) ::unlink(file.c_str());
    auto identifier = UUID::make().uuidString();
    // When it cannot be stored, this process still keeps it.
    if (createFileExclusively(file, identifier + "\n") != ExclusiveCreation::alreadyThere) {
      return identifier;
    }
  }
  // What stands there cannot be replaced (a directory, say).
  return UUID::make().uuidString();
}

}  // namespace

HostApplicationInfo HostApplication::info() {
  auto store = RunState::current();
  auto& shared = store->get<State>();
  std::lock_guard lock(shared.mutex);
  return shared.info;
}

void HostApplication::setInfo(HostApplicationInfo info) {
  info.name = orUnknown(std::move(info.name));
  info.package = orUnknown(std::move(info.package));
  info.version = orUnknown(std::move(info.version));
  info.versionCode = orUnknown(std::move(info.versionCode));
  auto store = RunState::current();
  auto& shared = store->get<State>();
  std::lock_guard lock(shared.mutex);
  shared.info = std::move(info);
  shared.revision = nextRevision();
}

std::string HostApplication::deviceIdentifier() {
  auto store = RunState::current();
  auto& shared = store->get<State>();
  std::lock_guard lock(shared.mutex);
  if (shared.deviceIdentifier) return *shared.deviceIdentifier;
  if (auto identifier = storedOrNewIdentifier()) {
    shared.deviceIdentifier = std::move(identifier);
    return *shared.deviceIdentifier;
  }
  // The stored one is read again on the next call; nothing made from this
  // temporary one may be kept till then.
  shared.revision = nextRevision();
  return UUID::make().uuidString();
}

bool HostApplication::setDeviceIdentifier(std::string identifier) {
  if (!isUsableIdentifier(identifier)) return false;
  auto store = RunState::current();
  auto& shared = store->get<State>();
  std::lock_guard lock(shared.mutex);
  writeFileAtomically(identifierFile(), identifier + "\n");
  shared.deviceIdentifier = std::move(identifier);
  shared.revision = nextRevision();
  return true;
}

std::uint64_t HostApplication::revision() { return RunState::current()->get<State>().revision.load(); }

}  // namespace platform
