#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/net/http/HTTPHeadParsing.hpp"
#include "platform/net/http/HeaderMap.hpp"

namespace platform::net {

struct HTTPRequestHead {
  std::string method;
  std::string target;
  std::string version;  // "HTTP/1.1"
  HeaderMap headers;

  friend bool operator==(const HTTPRequestHead&, const HTTPRequestHead&) = default;
};

// Reads an HTTP/1.x request head from the front of the bytes received so far.
class HTTPRequestParser : public HTTPHeadParsing {
public:
  struct Result : Progress {
    HTTPRequestHead head;
  };

  // Incomplete until the blank line arrives; invalid beyond `maxHeadSize`.
  static Result parse(std::span<const std::uint8_t> bytes, std::size_t maxHeadSize = defaultMaxHeadSize);
  static bool parseHead(std::string_view text, HTTPRequestHead& head);
};

}  // namespace platform::net
