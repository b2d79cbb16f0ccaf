#pragma once

#include <memory>

#include "websocket/Server.hpp"

namespace websocket {

// Collects a client's request head across reads and reports its header
// fields once it is complete; only GET is accepted.
class FoundationHTTPServerHandler : public HTTPServerHandler {
public:
  static constexpr const char* getVerb = "GET";

  void registerDelegate(std::weak_ptr<HTTPServerDelegate> delegate) override { delegate_ = std::move(delegate); }
  void parse(const Data& data) override;
  // A 101 response carrying the given fields.
  Data createResponse(const Headers& headers) override;

  // True when the request was read, well formed or not.
  bool parseRequest(const Data& data);

private:
  void report(HTTPEvent event);

  Data buffer_;
  std::weak_ptr<HTTPServerDelegate> delegate_;
};

}  // namespace websocket
