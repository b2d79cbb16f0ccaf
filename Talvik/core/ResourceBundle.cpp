/*
 * Resolves the resource directory afresh on each lookup and serves files and parsed property lists
 * from it. The host's directory, the list cache and the revision live in one HostDirectory taken
 * from the current platform::RunState. Its mutex guards everything there but the atomic revision.
 * propertyList() asks directory() first and takes the lock second, an order it depends on.
 */
#include "Talvik/core/ResourceBundle.hpp"
#include "Talvik/core/BakedDataDirectory.hpp"
#include "platform/foundation/RunState.hpp"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace talvik {

namespace {

struct HostDirectory {
  std::mutex mutex;
  std::optional<std::filesystem::path> directory;
  std::atomic<std::uint64_t> revision{0};
  // Property lists read from `listsDirectory`, by name.
  std::filesystem::path listsDirectory;
  std::map<std::string, ResourceBundle::PropertyList, std::less<>> lists;
};

}  // namespace

std::filesystem::path ResourceBundle::directory() {
  {
    auto store = platform::RunState::current();
    auto& host = store->get<HostDirectory>();
    std::lock_guard lock(host.mutex);
    if (host.directory) return *host.directory;
  }
  // An empty variable counts as unset and falls through to the data directory.
  if (const char* fromEnvironment = std::getenv(std::string(environmentVariable).c_str());
      fromEnvironment && *fromEnvironment) {
    return fromEnvironment;
  }
  return dataDirectory();
}

std::filesystem::path ResourceBundle::dataDirectory() { return bakedDataDirectory(); }

void ResourceBundle::setDirectory(std::filesystem::path directory) {
  auto store = platform::RunState::current();
  auto& host = store->get<HostDirectory>();
  std::lock_guard lock(host.mutex);
  host.directory = std::move(directory);
  host.lists.clear();
  ++host.revision;
}

std::uint64_t ResourceBundle::revision() { return platform::RunState::current()->get<HostDirectory>().revision.load(); }

std::optional<std::filesystem::path> ResourceBundle::path(std::string_view name, std::string_view type) {
  auto file = directory() / (std::string(name) + "." + std::string(type));
  // With an error code, an unreadable or missing path gives false instead of throwing.
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  return file;
}

ResourceBundle::PropertyList ResourceBundle::propertyList(std::string_view name) {
  // Must stay ahead of the lock: directory() locks the same mutex, which is not recursive.
  const auto from = directory();
  auto store = platform::RunState::current();
  auto& host = store->get<HostDirectory>();
  std::lock_guard lock(host.mutex);
  // The environment can change the directory without setDirectory or a new revision, so the cache
  // also compares paths.
  if (host.listsDirectory != from) {
    host.lists.clear();
    host.listsDirectory = from;
  }
  if (auto found = host.lists.find(name); found != host.lists.end()) return found->second;
  PropertyList list;
  const auto file = from / (std::string(name) + ".plist");
  std::error_code error;
  list.exists = std::filesystem::is_regular_file(file, error);
  if (list.exists) {
    if (auto value = platform::plist::readFile(file))
      list.value = std::make_shared<const platform::plist::Value>(*value);
  }
  // Missing and unparsable lists are cached too, so a file added later stays unseen until the
  // cache is cleared.
  host.lists.emplace(std::string(name), list);
  return list;
}

}  // namespace talvik
