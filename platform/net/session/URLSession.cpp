/*
 * Creates sessions that hold one immutable configuration and hand it, with each task plan, to
 * CurlTransfer. shared() is such a session with default settings, made on first use.
 */
#include "platform/net/session/URLSession.hpp"

#include "platform/dispatch/Queue.hpp"
#include "platform/net/session/CurlTransfer.hpp"
#include "platform/foundation/Immortal.hpp"

namespace platform::net {

std::shared_ptr<URLSession> URLSession::shared() {
  static const Immortal<std::shared_ptr<URLSession>> session(make());
  return *session;
}

std::shared_ptr<URLSession> URLSession::make(URLSessionConfiguration configuration) {
  return std::make_shared<URLSession>(std::move(configuration));
}

URLSession::URLSession(URLSessionConfiguration configuration) {
  // Filled in before the configuration becomes const, so code that reads it finds the default
  // queue already chosen.
  if (!configuration.callbackQueue) configuration.callbackQueue = dispatch::Queue::global();
  configuration_ = std::make_shared<const URLSessionConfiguration>(std::move(configuration));
}

std::shared_ptr<URLSessionTask> URLSession::makeTask(TaskPlan plan) {
  return CurlTransfer::make(std::move(plan), configuration_);
}

}  // namespace platform::net
