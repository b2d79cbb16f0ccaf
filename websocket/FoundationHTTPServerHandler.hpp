#pragma once

#include <memory>
#include <utility>

#include "websocket/Server.hpp"

namespace websocket {

// Collects a client's request head across reads and reports its header
// fields once it is complete; only GET is accepted. A refused request does
// not take the bytes of the next one with it.
class FoundationHTTPServerHandler : public HTTPServerHandler {
public:
  static constexpr const char* getVerb = "GET";

  void registerDelegate(std::weak_ptr<HTTPServerDelegate> delegate) override { delegate_ = std::move(delegate); }
  void parse(const Data& data) override;
  // A 101 response carrying the given fields.
  Data createResponse(const Headers& headers) override;

  // Bytes that came behind an accepted request head; they are frames.
  Data takeRemainder() { return std::exchange(buffer_, {}); }

private:
  void report(HTTPEvent event);
  // Reads the head at the front of the buffer; false while it is incomplete.
  bool parseRequest();

  Data buffer_;
  std::weak_ptr<HTTPServerDelegate> delegate_;
};

}  // namespace websocket
