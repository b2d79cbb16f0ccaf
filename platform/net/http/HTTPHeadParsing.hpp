#pragma once

#include <cstddef>

namespace platform::net {

// What the request and the response parser share: an HTTP/1.x head ends at
// its blank line and is refused beyond a size limit.
struct HTTPHeadParsing {
  enum class Status { incomplete, complete, invalid };
  struct Progress {
    Status status = Status::incomplete;
    // Bytes of the input given that belong to the head: where the body starts in it.
    std::size_t consumed = 0;
  };

  static constexpr std::size_t defaultMaxHeadSize = 64 * 1024;
};

}  // namespace platform::net
