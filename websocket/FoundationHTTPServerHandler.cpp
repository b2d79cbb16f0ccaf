/*
 * Reads upgrade requests on the server side and builds the 101 answer. After a success the bytes
 * behind the head stay in the buffer for takeRemainder, which has to come before another parse, or
 * they would be read as a request.
 */
#include "websocket/FoundationHTTPServerHandler.hpp"

#include "platform/net/http/HTTPRequestParser.hpp"

namespace websocket {

void FoundationHTTPServerHandler::parse(const Data& data) {
  buffer_.insert(buffer_.end(), data.begin(), data.end());
  // Goes on only after a refused request: a POST head followed by a GET head in one read reports a
  // failure, then a success.
  while (!buffer_.empty() && parseRequest()) {
  }
}

bool FoundationHTTPServerHandler::parseRequest() {
  using platform::net::HTTPRequestParser;
  const auto result = HTTPRequestParser::parse(buffer_);
  if (result.status == HTTPRequestParser::Status::incomplete) return false;
  if (result.status == HTTPRequestParser::Status::invalid && result.consumed == 0) {
    // Nothing was consumed, so keeping the bytes would make the loop in parse repeat forever.
    buffer_.clear();  // a head beyond the limit
  } else {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(result.consumed));
  }
  if (result.status == HTTPRequestParser::Status::invalid || result.head.method != getVerb ||
      result.head.headers.empty()) {
    report(HTTPEvent::failure(HTTPUpgradeError::invalidData()));
    return true;
  }
  report(HTTPEvent::success(result.head.headers));
  // Whatever follows belongs to the connection, not to another request.
  return false;
}

Data FoundationHTTPServerHandler::createResponse(const Headers& headers) {
  std::string text = "HTTP/1.1 101 Switching Protocols\r\n";
  for (const auto& [name, value] : headers) {
    // A line break inside a field would end its line early, so the whole response is given up as
    // empty data.
    if (name.find_first_of("\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) return {};
    text += name + ": " + value + "\r\n";
  }
  text += "\r\n";
  return toData(text);
}

void FoundationHTTPServerHandler::report(HTTPEvent event) {
  if (auto delegate = delegate_.lock()) delegate->didReceive(std::move(event));
}

}  // namespace websocket
