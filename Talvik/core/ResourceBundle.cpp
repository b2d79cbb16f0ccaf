#include "Talvik/core/ResourceBundle.hpp"
#include "platform/foundation/RunState.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

namespace talvik {

namespace {

struct HostDirectory {
  std::mutex mutex;
  std::optional<std::filesystem::path> directory;
  std::atomic<std::uint64_t> revision{0};
};

bool isDirectory(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace

std::filesystem::path ResourceBundle::directory() {
  {
    auto store = platform::RunState::current();
    auto& host = store->get<HostDirectory>();
    std::lock_guard lock(host.mutex);
    if (host.directory) return *host.directory;
  }
  if (const char* fromEnvironment = std::getenv(std::string(environmentVariable).c_str());
      fromEnvironment && *fromEnvironment) {
    return fromEnvironment;
  }
  std::filesystem::path installed = TALVIK_INSTALLED_RESOURCES_DIR;
  if (isDirectory(installed)) return installed;
  return TALVIK_SOURCE_RESOURCES_DIR;
}

void ResourceBundle::setDirectory(std::filesystem::path directory) {
  auto store = platform::RunState::current();
  auto& host = store->get<HostDirectory>();
  std::lock_guard lock(host.mutex);
  host.directory = std::move(directory);
  ++host.revision;
}

std::uint64_t ResourceBundle::revision() {
  return platform::RunState::current()->get<HostDirectory>().revision.load();
}

std::optional<std::filesystem::path> ResourceBundle::path(std::string_view name, std::string_view type) {
  auto file = directory() / (std::string(name) + "." + std::string(type));
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  return file;
}

}  // namespace talvik
