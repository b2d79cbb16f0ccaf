/*
 * Writes the upgrade request and reads the answer to it. Bytes go to parse as they arrive until
 * the response head is whole or invalid; then the delegate gets one event, a success only for the
 * switch-protocol status.
 */
#include "websocket/FoundationHTTPHandler.hpp"

#include "platform/net/http/HTTPRequestWriter.hpp"
#include "websocket/HTTPWSHeader.hpp"

namespace websocket {

Data FoundationHTTPHandler::convert(const URLRequest& request) {
  // Without a URL, or when the writer gives nothing, the result is empty data.
  if (!request.url) return {};
  const Data noBody;
  auto bytes =
      platform::net::writeHTTPRequest(request.httpMethod.empty() ? "GET" : request.httpMethod, *request.url,
                                      request.allHTTPHeaderFields, request.httpBody ? *request.httpBody : noBody);
  return bytes ? std::move(*bytes) : Data{};
}

// Returns -1 while more bytes are needed, otherwise how many of this call's bytes were consumed.
long FoundationHTTPHandler::parse(const Data& data) {
  using Status = platform::net::HTTPResponseParser::Status;
  if (data.empty()) return -1;
  const auto result = parser_.feed(data);
  if (result.status == Status::incomplete) return -1;

  HTTPEvent event = HTTPEvent::failure(HTTPUpgradeError::invalidData());
  if (result.status == Status::complete) {
    const auto& head = parser_.head();
    event = head.statusCode == HTTPWSHeader::switchProtocolCode
                ? HTTPEvent::success(head.headers)
                : HTTPEvent::failure(HTTPUpgradeError::notAnUpgrade(head.statusCode, head.headers));
  }
  // The event is filled before this, because the reset discards the head.
  parser_.reset();
  if (auto delegate = delegate_.lock()) delegate->didReceiveHTTP(std::move(event));
  return static_cast<long>(result.consumed);
}

}  // namespace websocket
