#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/plist/PropertyList.hpp"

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

  // The property list `name`.plist of the directory. Read once and kept until
  // the directory is set again (or another one is in use), so a reader called
  // on every request or log entry touches no file.
  struct PropertyList {
    bool exists = false;
    std::shared_ptr<const platform::plist::Value> value;  // null when the file does not parse
  };
  static PropertyList propertyList(std::string_view name);
};

}  // namespace talvik
