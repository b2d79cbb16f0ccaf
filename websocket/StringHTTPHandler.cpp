/*
 * Writes a client's upgrade request as text and reads the response head with plain string
 * searches. convert gives the request's bytes, or none when the text would be malformed. parse
 * gathers chunks until the blank line that ends the head, then passes the head to
 * parseHeaderBlock, which reports a success for the protocol switch status and a failure for
 * anything else. Bytes behind the head are not kept: parse's result tells the caller where they
 * begin in its chunk.
 */
#include "websocket/StringHTTPHandler.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "platform/foundation/TextCase.hpp"
#include "websocket/HTTPWSHeader.hpp"
#include "websocket/Utf8.hpp"

namespace websocket {

namespace {

constexpr std::string_view endOfHead = "\r\n\r\n";

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Runs of spaces and tabs count as one separator and give no empty pieces. The pieces are views
// into the line, so its text must outlive them.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start < line.size()) {
    while (start < line.size() && isSpace(line[start])) ++start;
    std::size_t end = start;
    while (end < line.size() && !isSpace(line[end])) ++end;
    if (end > start) pieces.push_back(line.substr(start, end - start));
    start = end;
  }
  return pieces;
}

std::optional<int> statusCode(std::string_view text) {
  // from_chars accepts no leading plus, so it is removed first. The comparison of end below
  // refuses trailing characters, as in "101x".
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool breaksTheLine(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

std::string StringHTTPHandler::requestPath(const URL& url) {
  const std::string& absolute = url.absoluteString();
  const std::size_t prefix = url.scheme().empty() ? 5 : url.scheme().size() + 3;
  if (absolute.size() > prefix) {
    const auto slash = absolute.find('/', prefix);
    if (slash != std::string::npos) return absolute.substr(slash);
  }
  std::string path = "/";
  if (url.query()) path += "?" + *url.query();
  return path;
}

Data StringHTTPHandler::convert(const URLRequest& request) {
  if (!request.url) return {};
  std::string text = (request.httpMethod.empty() ? std::string("GET") : request.httpMethod) + " " +
                     requestPath(*request.url) + " HTTP/1.1\r\n";
  for (const auto& [name, value] : request.allHTTPHeaderFields) {
    // A line break inside a field would smuggle in fields of its own.
    if (breaksTheLine(name) || breaksTheLine(value)) return {};
    text += name + ": " + value + "\r\n";
  }
  text += "\r\n";
  if (breaksTheLine(request.httpMethod) ||
      !isValidUtf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))) {
    return {};
  }
  Data bytes = toData(text);
  // Appended after the UTF-8 check, so a body may hold arbitrary bytes.
  if (request.httpBody) bytes.insert(bytes.end(), request.httpBody->begin(), request.httpBody->end());
  return bytes;
}

// Returns -1 while the head is incomplete, otherwise how many bytes of this chunk belong to it.
// With 100 bytes buffered that end in "\r\n\r" and a chunk "\nXY", the search starts at 97 and
// finds the marker there; end is 101, the result is 1, and "XY" is left to the caller.
long StringHTTPHandler::parse(const Data& data) {
  if (data.empty()) return -1;
  const std::size_t before = buffer_.size();
  buffer_.insert(buffer_.end(), data.begin(), data.end());
  // The marker may have begun in an earlier chunk.
  const auto searchFrom = buffer_.begin() + static_cast<std::ptrdiff_t>(before >= 3 ? before - 3 : 0);
  const auto marker = std::search(searchFrom, buffer_.end(), endOfHead.begin(), endOfHead.end());
  if (marker == buffer_.end()) {
    if (buffer_.size() > maxHeadSize) {
      buffer_.clear();
      report(HTTPEvent::failure(HTTPUpgradeError::invalidData()));
    }
    return -1;
  }
  const auto end = static_cast<std::size_t>(marker - buffer_.begin()) + endOfHead.size();
  buffer_.resize(end);
  // The buffer is emptied before the head is reported, so a delegate that calls back into the
  // handler finds it ready for a new head.
  Data head = std::move(buffer_);
  buffer_.clear();
  parseHeaderBlock(head);
  return static_cast<long>(end - before);
}

bool StringHTTPHandler::parseHeaderBlock(const Data& data) {
  if (!isValidUtf8(data)) {
    report(HTTPEvent::failure(HTTPUpgradeError::invalidData()));
    return true;
  }
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  std::size_t lineStart = 0;
  auto nextLine = [&]() -> std::optional<std::string_view> {
    if (lineStart > text.size()) return std::nullopt;
    auto lineEnd = text.find("\r\n", lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    auto line = text.substr(lineStart, lineEnd - lineStart);
    // For a last line without a break this lands two past the end of the text, which makes the
    // next call return nothing.
    lineStart = lineEnd + 2;
    return line;
  };

  const auto statusPieces = words(nextLine().value_or(""));
  if (statusPieces.size() < 2) {
    report(HTTPEvent::failure(HTTPUpgradeError::invalidData()));
    return true;
  }
  // An unreadable status becomes -1, which is then reported as not an upgrade.
  const int status = statusCode(statusPieces[1]).value_or(-1);
  Headers headers;
  while (auto line = nextLine()) {
    const auto colon = line->find(':');
    // The blank line that closes the head has no colon and ends the loop here, as does any other
    // line without one.
    if (colon == std::string_view::npos) break;
    headers.set(platform::asciiLowercased(trimmed(line->substr(0, colon))),
                std::string(trimmed(line->substr(colon + 1))));
  }
  if (status != HTTPWSHeader::switchProtocolCode) {
    report(HTTPEvent::failure(HTTPUpgradeError::notAnUpgrade(status, std::move(headers))));
  } else {
    report(HTTPEvent::success(std::move(headers)));
  }
  return true;
}

void StringHTTPHandler::report(HTTPEvent event) {
  if (auto delegate = delegate_.lock()) delegate->didReceiveHTTP(std::move(event));
}

}  // namespace websocket
