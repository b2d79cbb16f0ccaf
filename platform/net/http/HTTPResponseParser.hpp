#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/net/http/HTTPHeadParsing.hpp"
#include "platform/net/http/HeaderMap.hpp"

namespace platform::net {

struct HTTPResponseHead {
  std::string version;  // "HTTP/1.1"
  int statusCode = 0;
  std::string reasonPhrase;
  HeaderMap headers;

  friend bool operator==(const HTTPResponseHead&, const HTTPResponseHead&) = default;
};

// Reads an HTTP/1.x response head from chunks as they arrive. The head ends
// at the first CR LF CR LF, which may be split across chunks; bytes behind it
// are not taken.
class HTTPResponseParser : public HTTPHeadParsing {
public:
  using Result = Progress;

  explicit HTTPResponseParser(std::size_t maxHeadSize = defaultMaxHeadSize) : maxHeadSize_(maxHeadSize) {}

  // After a complete or invalid result, feed() starts a new head.
  Result feed(std::span<const std::uint8_t> chunk);
  const HTTPResponseHead& head() const { return head_; }
  void reset();

  // Parses a whole head (status line and fields, the blank line optional).
  static bool parseHead(std::string_view text, HTTPResponseHead& head);

private:
  std::size_t maxHeadSize_;
  std::vector<std::uint8_t> buffer_;
  bool finished_ = false;
  HTTPResponseHead head_;
};

}  // namespace platform::net
