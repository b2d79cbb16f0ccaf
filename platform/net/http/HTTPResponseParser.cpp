/*
 * Collects response bytes until the blank line and then parses the status line and fields in one
 * go. feed() gathers chunks in buffer_, and once the head ends it passes it to the static
 * parseHead, which HTTPRequestParser also uses for its fields. finished_ marks a result as
 * delivered, so the next feed() clears the old head first; read head() before that.
 */
#include "platform/net/http/HTTPResponseParser.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/net/http/HTTPRequestWriter.hpp"

namespace platform::net {

namespace {

constexpr std::string_view terminator = "\r\n\r\n";

std::string_view trimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Twelve characters is the shortest valid line, as in "HTTP/1.1 200", and the fixed indexes below
// depend on that length.
bool parseStatusLine(std::string_view line, HTTPResponseHead& head) {
  // HTTP/x.y SP 3DIGIT [SP reason]
  if (line.size() < 12 || !line.starts_with("HTTP/") || !std::isdigit(static_cast<unsigned char>(line[5])) ||
      line[6] != '.' || !std::isdigit(static_cast<unsigned char>(line[7])) || line[8] != ' ') {
    return false;
  }
  int status = 0;
  for (std::size_t i = 9; i < 12; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) return false;
    // For "404" the sum runs 4, 40, 404. Any three digits pass; the range is not checked.
    status = status * 10 + (line[i] - '0');
  }
  // A fourth digit, as in "HTTP/1.1 2000", is refused here. With "HTTP/1.1 200 " the line is 13
  // long and the reason is empty.
  if (line.size() > 12 && line[12] != ' ') return false;
  head.version = std::string(line.substr(0, 8));
  head.statusCode = status;
  head.reasonPhrase = line.size() > 13 ? std::string(line.substr(13)) : std::string();
  return true;
}

bool parseField(std::string_view line, HeaderMap& headers) {
  // Only the first colon divides, so "Host: a:80" keeps "a:80" as its value.
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  auto name = line.substr(0, colon);
  if (!isHTTPToken(name)) return false;  // also refuses folded lines, which start with a space
  auto value = trimSpaces(line.substr(colon + 1));
  // add() joins a repeated field to the earlier value with ", ".
  headers.add(name, value);
  return true;
}

}  // namespace

bool HTTPResponseParser::parseHead(std::string_view text, HTTPResponseHead& head) {
  if (text.find('\0') != std::string_view::npos) return false;
  while (text.ends_with("\r\n")) text.remove_suffix(2);
  HTTPResponseHead parsed;
  bool first = true;
  // The test of first sends an empty text through the loop once, so that parseStatusLine refuses
  // it instead of an empty head passing as valid.
  while (!text.empty() || first) {
    auto end = text.find("\r\n");
    auto line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 2);
    // Lines are cut only at CR LF, so a lone CR or LF would otherwise end up inside a value.
    if (line.find('\r') != std::string_view::npos || line.find('\n') != std::string_view::npos) return false;
    if (first) {
      if (!parseStatusLine(line, parsed)) return false;
      first = false;
    } else if (!parseField(line, parsed.headers)) {
      return false;
    }
  }
  head = std::move(parsed);
  return true;
}

void HTTPResponseParser::reset() {
  buffer_.clear();
  finished_ = false;
  head_ = {};
}

HTTPResponseParser::Result HTTPResponseParser::feed(std::span<const std::uint8_t> chunk) {
  if (finished_) reset();
  // Taken after the reset, this counts the bytes of the current head from earlier chunks; the
  // consumed counts below are relative to it.
  const std::size_t before = buffer_.size();
  buffer_.insert(buffer_.end(), chunk.begin(), chunk.end());

  // The terminator may straddle the previous chunk, so look back three bytes.
  const std::size_t from = before >= 3 ? before - 3 : 0;
  auto it = std::search(buffer_.begin() + static_cast<std::ptrdiff_t>(from), buffer_.end(), terminator.begin(),
                        terminator.end());
  if (it == buffer_.end()) {
    // An unfinished head must not grow without bound. The buffer exceeds the limit by at most the
    // chunk that crossed it.
    if (buffer_.size() > maxHeadSize_) {
      finished_ = true;
      return {Status::invalid, chunk.size()};
    }
    return {Status::incomplete, chunk.size()};
  }
  // With 10 bytes held that end in CR LF CR and a chunk starting with LF, the search starts at 7
  // and headEnd is 11, so 1 byte of the chunk is consumed. Earlier calls found no terminator, so
  // headEnd is greater than before.
  const auto headEnd = static_cast<std::size_t>(it - buffer_.begin()) + terminator.size();
  finished_ = true;
  if (headEnd > maxHeadSize_) return {Status::invalid, headEnd - before};
  std::string_view text(reinterpret_cast<const char*>(buffer_.data()), headEnd);
  const bool ok = parseHead(text, head_);
  // The text is a view into the buffer, so clearing waits until after the parse. Body bytes copied
  // in with the last chunk are dropped here; the caller takes them from its own chunk, starting at
  // consumed.
  buffer_.clear();
  return {ok ? Status::complete : Status::invalid, headEnd - before};
}

}  // namespace platform::net
