#pragma once

#include <memory>
#include <string_view>

#include "websocket/HTTPHandler.hpp"

namespace websocket {

// The upgrade request written as plain text and the response head read with
// string operations alone. Header names of the response come lower-cased.
class StringHTTPHandler : public HTTPHandler {
public:
  // A response head that grows beyond this without ending is refused.
  static constexpr std::size_t maxHeadSize = 64 * 1024;

  StringHTTPHandler() = default;

  void registerDelegate(std::weak_ptr<HTTPHandlerDelegate> delegate) override { delegate_ = std::move(delegate); }
  // Empty when the request has no URL or a header field would break the text.
  Data convert(const URLRequest& request) override;
  long parse(const Data& data) override;
  void reset() override { buffer_.clear(); }

  // Reads a whole head and reports it; always true.
  bool parseHeaderBlock(const Data& data);

  // The request line's target: path, query and fragment as the URL spells them.
  static std::string requestPath(const URL& url);

private:
  void report(HTTPEvent event);

  Data buffer_;
  std::weak_ptr<HTTPHandlerDelegate> delegate_;
};

}  // namespace websocket
