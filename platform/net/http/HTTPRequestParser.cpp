/*
 * Reads an HTTP/1.x request head from a buffer that the caller keeps and grows. parse() looks for
 * the blank line, applies the size limit and hands the head to parseHead, which reads the request
 * line itself and leaves the fields to HTTPResponseParser. No state is kept between calls, so each
 * call must be given all bytes from the start of the head.
 */
#include "platform/net/http/HTTPRequestParser.hpp"

#include <algorithm>

#include "platform/net/http/HTTPRequestWriter.hpp"
#include "platform/net/http/HTTPResponseParser.hpp"

namespace platform::net {

namespace {

constexpr std::string_view terminator = "\r\n\r\n";

// METHOD SP target SP HTTP/x.y
bool parseRequestLine(std::string_view line, HTTPRequestHead& head) {
  // The first and last space mark off the target. "GET /" has only one space and fails at once;
  // "GET /a b HTTP/1.1" yields the target "/a b", which the space check below refuses.
  const auto firstSpace = line.find(' ');
  const auto lastSpace = line.rfind(' ');
  if (firstSpace == std::string_view::npos || lastSpace == firstSpace) return false;
  const auto method = line.substr(0, firstSpace);
  const auto target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
  const auto version = line.substr(lastSpace + 1);
  if (!isHTTPToken(method) || target.empty() || target.find(' ') != std::string_view::npos ||
      !version.starts_with("HTTP/1.")) {
    return false;
  }
  head.method = std::string(method);
  head.target = std::string(target);
  head.version = std::string(version);
  return true;
}

}  // namespace

bool HTTPRequestParser::parseHead(std::string_view text, HTTPRequestHead& head) {
  // The response parser makes the same check but is given only the fields, so a NUL in the request
  // line has to be caught here.
  if (text.find('\0') != std::string_view::npos) return false;
  const auto lineEnd = text.find("\r\n");
  HTTPRequestHead parsed;
  if (!parseRequestLine(text.substr(0, lineEnd), parsed)) return false;
  // The fields read exactly like those of a response behind its status line.
  HTTPResponseHead fields;
  const std::string_view rest = lineEnd == std::string_view::npos ? std::string_view{} : text.substr(lineEnd + 2);
  // The made-up status line satisfies a parser that insists on one, and its result is thrown away.
  // Both kinds of head thereby follow the same field rules.
  if (!HTTPResponseParser::parseHead("HTTP/1.1 200 \r\n" + std::string(rest), fields)) return false;
  parsed.headers = std::move(fields.headers);
  // The caller's head is written only once everything has parsed; on failure it is unchanged.
  head = std::move(parsed);
  return true;
}

HTTPRequestParser::Result HTTPRequestParser::parse(std::span<const std::uint8_t> bytes, std::size_t maxHeadSize) {
  Result result;
  const auto end = std::search(bytes.begin(), bytes.end(), terminator.begin(), terminator.end());
  if (end == bytes.end()) {
    // Without this limit a peer that never sends the blank line could make the caller buffer
    // without end.
    if (bytes.size() > maxHeadSize) result.status = Status::invalid;
    return result;
  }
  result.consumed = static_cast<std::size_t>(end - bytes.begin()) + terminator.size();
  // The limit includes the blank line, and a head of exactly maxHeadSize bytes passes.
  if (result.consumed > maxHeadSize) {
    result.status = Status::invalid;
    return result;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), result.consumed);
  result.status = parseHead(text, result.head) ? Status::complete : Status::invalid;
  return result;
}

}  // namespace platform::net
