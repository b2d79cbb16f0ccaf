#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/foundation/FileLocations.hpp"

namespace talvik::testing {

// The library's files in a directory of the test's own while it lives: the
// shown texts are read from a file there, which other test programs running
// at the same time may write in the shared default directory. Afterwards the
// library uses the directories it used before.
class OwnFileLocations {
public:
  OwnFileLocations()
      : previousDocuments_(platform::FileLocations::documentsDirectory()),
        previousCaches_(platform::FileLocations::cachesDirectory()),
        previousData_(platform::FileLocations::dataDirectory()) {
    platform::FileLocations::setDocumentsDirectory(files / "Documents");
    platform::FileLocations::setCachesDirectory(files / "Caches");
    platform::FileLocations::setDataDirectory(files / "Data");
  }
  ~OwnFileLocations() {
    platform::FileLocations::setDocumentsDirectory(previousDocuments_);
    platform::FileLocations::setCachesDirectory(previousCaches_);
    platform::FileLocations::setDataDirectory(previousData_);
    std::error_code ignored;
    std::filesystem::remove_all(files, ignored);
  }
  OwnFileLocations(const OwnFileLocations&) = delete;
  OwnFileLocations& operator=(const OwnFileLocations&) = delete;

  const std::filesystem::path files = std::filesystem::temp_directory_path() /
                                      ("ui-files-" + std::to_string(::getpid()) + "-" + std::to_string(next()));

private:
  const std::filesystem::path previousDocuments_;
  const std::filesystem::path previousCaches_;
  const std::filesystem::path previousData_;

  static int next() {
    static std::atomic<int> count{0};
    return ++count;
  }
};

}  // namespace talvik::testing
