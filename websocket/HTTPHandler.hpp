#pragma once

#include <memory>

#include "websocket/Data.hpp"
#include "websocket/Error.hpp"
#include "websocket/EventCases.hpp"

namespace websocket {

// An upgrade answered: the response's headers, or why it was refused.
struct HTTPEvent : OneOf<cases::Connected, cases::ErrorCase> {
  using Success = cases::Connected;
  using Failure = cases::ErrorCase;
  using OneOf::OneOf;

  static HTTPEvent success(Headers headers) { return {Success{std::move(headers)}}; }
  static HTTPEvent failure(Error error) { return {Failure{std::move(error)}}; }
};

class HTTPHandlerDelegate {
public:
  virtual ~HTTPHandlerDelegate() = default;
  virtual void didReceiveHTTP(HTTPEvent event) = 0;
};

// Writes the upgrade request and reads the response head.
class HTTPHandler {
public:
  virtual ~HTTPHandler() = default;
  virtual void registerDelegate(std::weak_ptr<HTTPHandlerDelegate> delegate) = 0;
  virtual Data convert(const URLRequest& request) = 0;
  // Takes one read; returns where the bytes behind the response head start
  // in it, or -1 when the head has not ended in it. The result reaches the
  // delegate before parse returns.
  virtual long parse(const Data& data) = 0;
  // Forgets a partial response of an earlier connection.
  virtual void reset() {}
};

}  // namespace websocket
