#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Exiting takes a second or two; a process still there after this is stuck
// (a sanitizer's report held up on a library thread, say) and is ended.
constexpr unsigned exitBoundSeconds = 30;

// Every test process writes its files below a fresh temporary home, never the
// user's; the cases it runs share that home.
void isolateUserDirectories() {
  auto root = std::filesystem::temp_directory_path() / ("talvik-tests-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  isolateUserDirectories();
  ::testing::InitGoogleMock(&argc, argv);
  const int status = RUN_ALL_TESTS();
  ::alarm(exitBoundSeconds);
  return status;
}
