#include "platform/foundation/HostApplication.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/foundation/FileLocations.hpp"
#include "platform/foundation/RunState.hpp"
#include "platform/foundation/UUID.hpp"

namespace platform {

namespace {

constexpr const char* identifierFileName = "device-identifier";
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

std::optional<std::string> storedIdentifier() {
  auto text = readWholeFile(identifierFile());
  if (!text) return std::nullopt;
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  if (!isUsableIdentifier(*text)) return std::nullopt;
  return text;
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
  auto identifier = storedIdentifier();
  if (!identifier) {
    // A missing or damaged file gets a new identifier.
    identifier = UUID::make().uuidString();
    writeFileAtomically(identifierFile(), *identifier + "\n");
  }
  shared.deviceIdentifier = identifier;
  return *identifier;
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
