#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/net/http/URLRequest.hpp"

namespace platform::net {

// One exchange with a server, made by a session. A task starts suspended and
// does nothing until resume(). Its completion runs exactly once: with the
// outcome, or with a `cancelled` error after cancel(). A resumed task keeps
// itself alive until its completion has run, so callers need not hold it.
class URLSessionTask : public std::enable_shared_from_this<URLSessionTask> {
public:
  enum class State { suspended, running, canceling, completed };

  virtual ~URLSessionTask() = default;
  URLSessionTask(const URLSessionTask&) = delete;
  URLSessionTask& operator=(const URLSessionTask&) = delete;

  std::uint64_t taskIdentifier() const { return identifier_; }
  const URLRequest& originalRequest() const { return request_; }
  State state() const;

  // Starts a suspended task; does nothing in any other state.
  void resume();
  // Ends the task with `cancelled` unless its outcome is already decided.
  // Any thread; the completion still runs on the task's queue, never inline.
  void cancel();

protected:
  URLSessionTask(std::uint64_t identifier, URLRequest request)
      : identifier_(identifier), request_(std::move(request)) {}

  // Called once by resume().
  virtual void start() = 0;
  // Called once by cancel() on a running task: end it by completing with `cancelled`.
  virtual void stop() = 0;
  // Called once by cancel() on a task never resumed: deliver `cancelled`.
  virtual void deliverCancelled() = 0;

  // Decides the outcome: true for the first caller only, who then delivers it.
  bool claimCompletion();

private:
  const std::uint64_t identifier_;
  const URLRequest request_;
  mutable std::mutex mutex_;
  State state_ = State::suspended;
};

// Task identifiers unique in the process.
std::uint64_t nextTaskIdentifier();

}  // namespace platform::net
