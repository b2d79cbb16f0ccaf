#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

namespace talvik::test {

// A named pipe where a stored file is expected. Opening it to read waits for a
// writer; `within` gives a reader that waits two seconds and then lets it go
// (a writer opens and closes the pipe), so a reader that blocks fails the test
// instead of hanging it.
class NamedPipe {
public:
  explicit NamedPipe(std::filesystem::path path) : path_(std::move(path)) {
    created_ = ::mkfifo(path_.c_str(), 0600) == 0;
  }
  ~NamedPipe() { ::unlink(path_.c_str()); }
  NamedPipe(const NamedPipe&) = delete;
  NamedPipe& operator=(const NamedPipe&) = delete;

  bool created() const { return created_; }

  // What `read` gave, or nothing when it was still waiting after two seconds.
  template <class Read>
  auto within(Read read) const -> std::optional<decltype(read())> {
    auto result = std::async(std::launch::async, std::move(read));
    if (result.wait_for(std::chrono::seconds(2)) == std::future_status::ready) return result.get();
    release();
    result.wait();
    return std::nullopt;
  }

private:
  void release() const {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        ::close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::filesystem::path path_;
  bool created_ = false;
};

}  // namespace talvik::test
