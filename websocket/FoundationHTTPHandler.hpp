#pragma once

#include <memory>

#include "platform/net/http/HTTPResponseParser.hpp"
#include "websocket/HTTPHandler.hpp"

namespace websocket {

// The upgrade request as HTTP/1.1 bytes, and the response head read as it arrives.
class FoundationHTTPHandler : public HTTPHandler {
public:
  FoundationHTTPHandler() = default;

  void registerDelegate(std::weak_ptr<HTTPHandlerDelegate> delegate) override { delegate_ = std::move(delegate); }
  Data convert(const URLRequest& request) override;
  long parse(const Data& data) override;
  void reset() override { parser_.reset(); }

private:
  platform::net::HTTPResponseParser parser_;
  std::weak_ptr<HTTPHandlerDelegate> delegate_;
};

}  // namespace websocket
