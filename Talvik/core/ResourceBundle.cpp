#include "Talvik/core/ResourceBundle.hpp"
#include "platform/foundation/Immortal.hpp"

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

namespace talvik {

namespace {

std::mutex mutex;
platform::Immortal<std::optional<std::filesystem::path>> hostDirectory;

bool isDirectory(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace

std::filesystem::path ResourceBundle::directory() {
  {
    std::lock_guard lock(mutex);
    if (*hostDirectory) return **hostDirectory;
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
  std::lock_guard lock(mutex);
  *hostDirectory = std::move(directory);
}

void ResourceBundle::resetForTesting() {
  std::lock_guard lock(mutex);
  hostDirectory->reset();
}

std::optional<std::filesystem::path> ResourceBundle::path(std::string_view name, std::string_view type) {
  auto file = directory() / (std::string(name) + "." + std::string(type));
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  return file;
}

}  // namespace talvik
