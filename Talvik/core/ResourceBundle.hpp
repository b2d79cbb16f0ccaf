#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace talvik {

// The directory of the library's own resources (the "Config" list and the
// like). Looked up in this order: a directory the host set, the environment
// variable TALVIK_RESOURCES_DIR, then the data directory of this copy of the
// library: the source tree's resources in a build tree, the installed data
// directory (share/talvik of the prefix it went to) once installed.
class ResourceBundle {
public:
  static constexpr std::string_view environmentVariable = "TALVIK_RESOURCES_DIR";

  static std::filesystem::path directory();
  // The data directory of this copy of the library, the last of the three.
  static std::filesystem::path dataDirectory();
  // Lasts for the run (see platform::RunState).
  static void setDirectory(std::filesystem::path directory);
  // Moves on with every setDirectory, so values read from the directory can
  // be kept until then.
  static std::uint64_t revision();

  // The file `name`.`type` in the directory, when it exists.
  static std::optional<std::filesystem::path> path(std::string_view name, std::string_view type);
};

}  // namespace talvik
