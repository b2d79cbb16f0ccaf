#pragma once

#include "platform/foundation/URL.hpp"
#include "platform/net/http/HeaderMap.hpp"

namespace platform::net {

// The head of a server's final answer (after any redirects).
struct HTTPURLResponse {
  URL url;  // where the answer came from
  int statusCode = 0;
  HeaderMap allHeaderFields;  // repeated fields joined with ", "

  std::optional<std::string> value(std::string_view field) const { return allHeaderFields.get(field); }
  bool isErrorStatus() const { return statusCode >= 400 && statusCode <= 599; }

  friend bool operator==(const HTTPURLResponse&, const HTTPURLResponse&) = default;
};

}  // namespace platform::net
