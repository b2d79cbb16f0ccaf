/*
 * Builds the bytes of an HTTP/1.1 request and supplies the token check that both head parsers use.
 * Every part is checked before it is appended, and one bad part gives up the whole request, so a
 * caller gets a full message or nothing. No fields are added here: Host, Content-Length and the
 * like must already be in the headers.
 */
#include "platform/net/http/HTTPRequestWriter.hpp"

#include <algorithm>
#include <cstring>

#include "platform/net/http/URLText.hpp"

namespace platform::net {

namespace {

bool isTokenChar(char c) {
  // Bytes from 0x80 up may be negative as plain char; the unsigned form lets the range test refuse
  // them.
  auto u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u >= 0x7F) return false;
  return std::strchr("\"(),/:;<=>?@[\\]{}", c) == nullptr;
}

bool isFieldValue(std::string_view value) {
  // CR or LF would end the field early and let the rest pass for another field or the body.
  return std::none_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

void append(std::vector<std::uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

// The empty test is needed because all_of is true for an empty range.
bool isHTTPToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar); }

std::optional<std::vector<std::uint8_t>> writeHTTPRequest(std::string_view method, const URL& url,
                                                          const HeaderMap& headers,
                                                          std::span<const std::uint8_t> body) {
  const std::string target = requestTarget(url);
  // A space in the target would add a fourth part to the request line.
  if (!isHTTPToken(method) || !isFieldValue(target) || target.find(' ') != std::string::npos) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> out;
  // The 256 bytes are only an allowance for the head; a longer one makes the vector grow.
  out.reserve(256 + body.size());
  append(out, method);
  append(out, " ");
  append(out, target);
  append(out, " HTTP/1.1\r\n");
  for (const auto& [name, value] : headers) {
    if (!isHTTPToken(name) || !isFieldValue(value)) return std::nullopt;
    append(out, name);
    append(out, ": ");
    append(out, value);
    append(out, "\r\n");
  }
  append(out, "\r\n");
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace platform::net
