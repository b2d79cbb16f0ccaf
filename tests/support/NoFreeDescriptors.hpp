#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace talvik::test {

// While it lives, the process can open no file (EMFILE), as when its host has
// used up its descriptors for a moment. It holds for every thread: only for
// the child of a death test.
class NoFreeDescriptors {
public:
  NoFreeDescriptors() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    // Every descriptor below the lowest free one is in use.
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowestFree >= 0) ::close(lowestFree);
    rlimit none = saved_;
    none.rlim_cur = static_cast<rlim_t>(lowestFree < 0 ? 0 : lowestFree);
    ::setrlimit(RLIMIT_NOFILE, &none);
  }
  ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  NoFreeDescriptors(const NoFreeDescriptors&) = delete;
  NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

private:
  rlimit saved_{};
};

}  // namespace talvik::test
