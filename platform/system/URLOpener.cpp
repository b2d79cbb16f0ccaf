/*
 * Starts xdg-open for links whose scheme is on a short list and reports whether the process
 * started, not whether the link was opened. canOpen also looks for the program on PATH, while open
 * leaves that search to the spawn call. A detached thread waits for the child, so the caller
 * returns at once.
 */
#include "platform/system/URLOpener.hpp"
#include "platform/foundation/TextCase.hpp"

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace platform {

namespace {

bool hasOpenableScheme(const URL& url) {
  // Lowercasing first makes "HTTPS" match the lowercase entry "https".
  const std::string scheme = asciiLowercased(url.scheme());
  constexpr std::array<std::string_view, 5> allowed{"http", "https", "mailto", "tel", "sms"};
  return std::find(allowed.begin(), allowed.end(), scheme) != allowed.end();
}

bool xdgOpenIsInstalled() {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream directories(path);
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    if (directory.empty()) continue;
    auto candidate = std::filesystem::path(directory) / "xdg-open";
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace

std::shared_ptr<URLOpener> URLOpener::makeDefault() { return std::make_shared<XdgURLOpener>(); }

bool XdgURLOpener::canOpen(const URL& url) const { return hasOpenableScheme(url) && xdgOpenIsInstalled(); }

bool XdgURLOpener::open(const URL& url) {
  if (!hasOpenableScheme(url)) return false;
  std::string program = "xdg-open";
  std::string link = url.absoluteString();
  // The spawn call wants mutable C strings and a closing null pointer, hence the local string
  // copies.
  std::array<char*, 3> argv{program.data(), link.data(), nullptr};
  pid_t child = 0;
  if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  // Reap the child without making the caller wait for the desktop.
  std::thread([child] {
    ::pthread_setname_np(::pthread_self(), "talvik.reaper");
    // Without this wait the finished child would stay a zombie; an interrupted wait is repeated.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace platform
