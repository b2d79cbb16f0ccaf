/*
 * Answers questions about how the host was built, distributed and started, from a set of flags
 * kept in the current RunState. A getter goes through read, which works a flag out on first use
 * and keeps it; a setter goes through write, which replaces the kept value. Basic flags come from
 * the file system and /proc, or are fixed, and the distribution flags are combined from them
 * through the public getters, so an override made early enough reaches them. The environment name
 * and the conditional runners are built on these flags.
 */
#include "Talvik/core/EnvironmentKit.hpp"
#include "platform/foundation/FileLocations.hpp"
#include "platform/foundation/RunState.hpp"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

namespace talvik {

namespace {

namespace fs = std::filesystem;

struct Flags {
  // Recursive: a derived flag reads others while it is worked out.
  std::recursive_mutex mutex;
  // Empty means not worked out yet, which is different from a kept false.
  std::optional<bool> isSimulator, isDebug, hasEmbeddedMobileProvision, isAppStoreReceiptSandbox, isAdHoc, isTestflight,
      isAppStore, isRelease, isRunningInAppExtension, isDebuggerAttached, isCableConnected;
  std::optional<std::string> environmentName;
};

// The lock is held while compute runs, so a flag is worked out once even when several threads ask
// together. Derived flags come back here on the same thread, so they must not depend on each other
// in a circle: the flag would still be empty and the calls would never end. If compute throws,
// nothing is kept and the next read tries again.
template <class Compute>
bool read(std::optional<bool> Flags::*flag, Compute compute) {
  auto store = platform::RunState::current();
  auto& flags = store->get<Flags>();
  std::lock_guard lock(flags.mutex);
  if (!(flags.*flag)) flags.*flag = compute();
  return *(flags.*flag);
}

// Reading first also works out and keeps the flags this one derives from, although its own value
// is then replaced. Flags already derived from it are left alone: if isDebug was read as false, a
// later setIsSimulator(true) does not change it. The lock is taken again inside read, which the
// recursive mutex allows.
template <class Compute>
void write(std::optional<bool> Flags::*flag, Compute compute, bool value) {
  auto store = platform::RunState::current();
  auto& flags = store->get<Flags>();
  std::lock_guard lock(flags.mutex);
  read(flag, compute);
  flags.*flag = value;
}

std::optional<fs::path> executablePath() {
  std::error_code error;
  auto path = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path;
}

// A missing profile and an empty one both count as none, and so does an executable whose path
// cannot be read.
bool computeHasEmbeddedMobileProvision() {
  auto executable = executablePath();
  if (!executable) return false;
  // Only whether it holds anything counts: past a limit of no bytes.
  const auto profile =
      platform::readRegularFile<std::string>(executable->parent_path() / "embedded.mobileprovision", 0);
  return profile.outcome == platform::FileReadStatus::Outcome::tooLarge;
}

// The bundle directory may stand anywhere in the path. When the path cannot be read the answer is
// true.
bool computeIsRunningInAppExtension() {
  auto executable = executablePath();
  return !executable || executable->string().find(".appex/") != std::string::npos;
}

bool computeIsDebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The prefix is ten characters long, and stol skips the blank after it. A process id of 0
    // means no tracer, while "TracerPid: 1234" gives true.
    if (line.rfind("TracerPid:", 0) == 0) return std::stol(line.substr(10)) != 0;
  }
  return false;
}

// Only supplies of type Battery are looked at, and one that is charging or full is enough. The
// error code forms keep a missing or unreadable directory from throwing; the answer is then false.
bool computeIsCableConnected() {
  std::error_code error;
  for (fs::directory_iterator supply("/sys/class/power_supply", error), end; !error && supply != end;
       supply.increment(error)) {
    std::ifstream type(supply->path() / "type");
    std::string kind;
    if (!(type >> kind) || kind != "Battery") continue;
    std::ifstream status(supply->path() / "status");
    // The whole line is read because a status can hold a space, as "Not charging" does.
    std::string state;
    if (std::getline(status, state) && (state == "Charging" || state == "Full")) return true;
  }
  return false;
}

bool computeIsSimulator() { return false; }
bool computeIsDebug() { return EnvironmentKit::isSimulator(); }
// No App Store receipt exists outside the phone platform.
bool computeIsAppStoreReceiptSandbox() { return false; }
bool computeIsAdHoc() { return !EnvironmentKit::isSimulator() && EnvironmentKit::hasEmbeddedMobileProvision(); }
bool computeIsTestflight() {
  return !EnvironmentKit::isSimulator() && EnvironmentKit::isAppStoreReceiptSandbox() &&
         !EnvironmentKit::hasEmbeddedMobileProvision();
}
bool computeIsAppStore() {
  return !EnvironmentKit::isSimulator() && !EnvironmentKit::isAppStoreReceiptSandbox() &&
         !EnvironmentKit::hasEmbeddedMobileProvision();
}
bool computeIsRelease() { return !EnvironmentKit::isSimulator(); }

}  // namespace

bool EnvironmentKit::isSimulator() { return read(&Flags::isSimulator, computeIsSimulator); }
bool EnvironmentKit::isDebug() { return read(&Flags::isDebug, computeIsDebug); }
bool EnvironmentKit::hasEmbeddedMobileProvision() {
  return read(&Flags::hasEmbeddedMobileProvision, computeHasEmbeddedMobileProvision);
}
bool EnvironmentKit::isAppStoreReceiptSandbox() {
  return read(&Flags::isAppStoreReceiptSandbox, computeIsAppStoreReceiptSandbox);
}
bool EnvironmentKit::isAdHoc() { return read(&Flags::isAdHoc, computeIsAdHoc); }
bool EnvironmentKit::isTestflight() { return read(&Flags::isTestflight, computeIsTestflight); }
bool EnvironmentKit::isAppStore() { return read(&Flags::isAppStore, computeIsAppStore); }
bool EnvironmentKit::isRelease() { return read(&Flags::isRelease, computeIsRelease); }
bool EnvironmentKit::isRunningInAppExtension() {
  return read(&Flags::isRunningInAppExtension, computeIsRunningInAppExtension);
}
bool EnvironmentKit::isDebuggerAttached() { return read(&Flags::isDebuggerAttached, computeIsDebuggerAttached); }
bool EnvironmentKit::isCableConnected() { return read(&Flags::isCableConnected, computeIsCableConnected); }

// The first flag that holds gives the name, so simulator wins over debug, and debug over the
// distribution kinds. Without overrides one of the last three tests always holds; "other" needs a
// setter, such as setIsAppStore(false) on a host without a profile.
std::string EnvironmentKit::environmentName() {
  auto store = platform::RunState::current();
  auto& flags = store->get<Flags>();
  std::lock_guard lock(flags.mutex);
  if (!flags.environmentName) {
    flags.environmentName = isSimulator()    ? "simulator"
                            : isDebug()      ? "debug"
                            : isAdHoc()      ? "adhoc"
                            : isTestflight() ? "testflight"
                            : isAppStore()   ? "appStore"
                                             : "other";
  }
  return *flags.environmentName;
}

void EnvironmentKit::setIsSimulator(bool value) { write(&Flags::isSimulator, computeIsSimulator, value); }
void EnvironmentKit::setIsDebug(bool value) { write(&Flags::isDebug, computeIsDebug, value); }
void EnvironmentKit::setIsAdHoc(bool value) { write(&Flags::isAdHoc, computeIsAdHoc, value); }
void EnvironmentKit::setIsTestflight(bool value) { write(&Flags::isTestflight, computeIsTestflight, value); }
void EnvironmentKit::setIsAppStore(bool value) { write(&Flags::isAppStore, computeIsAppStore, value); }
void EnvironmentKit::setIsRelease(bool value) { write(&Flags::isRelease, computeIsRelease, value); }
void EnvironmentKit::setHasEmbeddedMobileProvision(bool value) {
  write(&Flags::hasEmbeddedMobileProvision, computeHasEmbeddedMobileProvision, value);
}
void EnvironmentKit::setIsAppStoreReceiptSandbox(bool value) {
  write(&Flags::isAppStoreReceiptSandbox, computeIsAppStoreReceiptSandbox, value);
}

// The code runs on the calling thread after the lock is released, and whatever it throws reaches
// the caller.
void EnvironmentKit::executeIfDebuggerAttached(const std::function<void()>& code) {
  if (isDebuggerAttached()) code();
}
void EnvironmentKit::executeIfDebug(const std::function<void()>& code) {
  if (isDebug()) code();
}
void EnvironmentKit::executeIfAdhoc(const std::function<void()>& code) {
  if (isAdHoc()) code();
}
void EnvironmentKit::executeIfAppStore(const std::function<void()>& code) {
  if (isAppStore()) code();
}
void EnvironmentKit::executeIfNotAppStore(const std::function<void()>& code) {
  if (!isAppStore()) code();
}
// Exactly one of the two runs; the one for hosts outside the App Store comes first in the
// arguments.
void EnvironmentKit::executeWithNotAppStore(const std::function<void()>& notAppStore,
                                            const std::function<void()>& appStore) {
  if (isAppStore()) {
    appStore();
  } else {
    notAppStore();
  }
}

}  // namespace talvik
