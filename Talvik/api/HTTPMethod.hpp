/*
 * Names the HTTP methods and gives the text each is sent as.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace talvik {

enum class HTTPMethod : std::uint8_t { get = 0, post = 1, put = 2, delete_ = 3, patch = 4 };

constexpr std::string_view methodString(HTTPMethod method) {
  switch (method) {
    case HTTPMethod::get: return "GET";
    case HTTPMethod::post: return "POST";
    case HTTPMethod::put: return "PUT";
    case HTTPMethod::delete_: return "DELETE";
    case HTTPMethod::patch: return "PATCH";
  }
  // Reached only by a number cast to HTTPMethod that matches no enumerator.
  return "GET";
}

}  // namespace talvik
