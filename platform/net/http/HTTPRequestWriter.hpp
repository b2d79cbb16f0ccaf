#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/http/HeaderMap.hpp"
#include "platform/foundation/URL.hpp"

namespace platform::net {

// Writes an HTTP/1.1 request: request line, header fields in their order,
// the blank line, then the body. Nothing when a method, field name or value
// would break the message apart (a CR or LF smuggled into a value).
std::optional<std::vector<std::uint8_t>> writeHTTPRequest(std::string_view method, const platform::URL& url,
                                                          const HeaderMap& headers,
                                                          std::span<const std::uint8_t> body = {});

bool isHTTPToken(std::string_view text);

}  // namespace platform::net
