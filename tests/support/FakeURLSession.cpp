/*
 * Answers URL tasks from scripted replies. makeTask() records a call and returns a task; once
 * started, the task comes back through resumed(), which either parks it in pending_ or picks a
 * reply with nextReply() and hands it to Task::answer(). That builds the result and posts the
 * completion to the task's queue. The session's mutex guards the script and the lists, and is
 * released before a task is answered or the responder called.
 */
#include "tests/support/FakeURLSession.hpp"

#include <algorithm>

#include "platform/dispatch/Queue.hpp"
#include "platform/foundation/FileLocations.hpp"

namespace talvik::test {

using namespace platform::net;

ScriptedReply ScriptedReply::status(int code, std::string_view body, HeaderMap headers) {
  ScriptedReply reply;
  reply.statusCode = code;
  reply.headers = std::move(headers);
  reply.body.assign(body.begin(), body.end());
  return reply;
}

ScriptedReply ScriptedReply::json(std::string_view text, int code) {
  return status(code, text, HeaderMap{{"Content-Type", "application/json"}});
}

ScriptedReply ScriptedReply::failure(NetworkError error) {
  ScriptedReply reply;
  reply.error = std::move(error);
  return reply;
}

class FakeURLSession::Task final : public URLSessionTask {
public:
  // The base class is given the request before plan_ is set, so later code reads originalRequest()
  // and not plan_.request.
  Task(TaskPlan plan, std::weak_ptr<FakeURLSession> session, std::shared_ptr<platform::dispatch::Queue> queue)
      : URLSessionTask(nextTaskIdentifier(), std::move(plan.request)),
        plan_(std::move(plan)),
        session_(std::move(session)),
        queue_(std::move(queue)) {}

  void answer(ScriptedReply reply) {
    // answer() and stop() both claim the completion first, so a reply that comes after a cancel is
    // dropped.
    if (!claimCompletion()) return;
    if (reply.error) return deliverError(std::move(*reply.error));
    if (!originalRequest().url) return deliverError(NetworkError{NetworkError::Kind::badURL, 0, "no URL"});
    HTTPURLResponse response{*originalRequest().url, reply.statusCode, std::move(reply.headers)};
    // A data task gets its result whatever the status: a scripted 404 arrives as a response
    // without an error.
    if (plan_.kind != TaskPlan::Kind::download) {
      std::optional<std::vector<std::uint8_t>> data;
      if (!reply.withoutData) data = std::move(reply.body);
      return deliver(DataTaskResult{std::move(data), std::move(response), std::nullopt});
    }
    if (response.isErrorStatus()) {
      // Read before the response is moved into the result. An error status leaves the destination
      // untouched.
      const int code = response.statusCode;
      return deliver(DownloadTaskResult{std::nullopt, std::move(response),
                                        NetworkError{NetworkError::Kind::httpStatus, code, "scripted status"}});
    }
    // The file is written before the completion is posted, so the completion finds it in place.
    if (!platform::writeFileAtomically(plan_.destination, std::span<const std::uint8_t>(reply.body))) {
      return deliverError(NetworkError{NetworkError::Kind::file, 0, "cannot store " + plan_.destination.string()});
    }
    deliver(DownloadTaskResult{plan_.destination, std::move(response), std::nullopt});
  }

private:
  void start() override {
    if (auto session = session_.lock()) session->resumed(std::static_pointer_cast<Task>(shared_from_this()));
  }
  void stop() override {
    if (auto session = session_.lock()) session->cancelled(std::static_pointer_cast<Task>(shared_from_this()));
    if (claimCompletion()) deliverCancelled();
  }
  void deliverCancelled() override { deliverError(NetworkError{NetworkError::Kind::cancelled, 0, "cancelled"}); }

  void deliverError(NetworkError error) {
    if (plan_.kind == TaskPlan::Kind::download) return deliver(DownloadTaskResult{std::nullopt, std::nullopt, error});
    deliver(DataTaskResult{std::nullopt, std::nullopt, std::move(error)});
  }

  template <typename Result>
  void deliver(Result result) {
    auto self = std::static_pointer_cast<Task>(shared_from_this());
    queue_->async([self, result = std::move(result)]() mutable {
      // Taken out of the plan so that whatever the completion captured is released after the call,
      // even though calls_ keeps the task.
      auto completion = std::exchange(self->plan_.completion, DataCompletion());
      using Completion = std::conditional_t<std::is_same_v<Result, DataTaskResult>, DataCompletion, DownloadCompletion>;
      if (auto* call = std::get_if<Completion>(&completion); call && *call) (*call)(std::move(result));
    });
  }

  TaskPlan plan_;
  // Weak, because the session's calls_ own their tasks and a strong pointer back would keep both
  // alive for good.
  std::weak_ptr<FakeURLSession> session_;
  std::shared_ptr<platform::dispatch::Queue> queue_;
};

std::shared_ptr<FakeURLSession> FakeURLSession::make() {
  auto session = std::make_shared<FakeURLSession>();
  session->callbackQueue_ = platform::dispatch::Queue::main();
  return session;
}

void FakeURLSession::setCallbackQueue(std::shared_ptr<platform::dispatch::Queue> queue) {
  std::lock_guard lock(mutex_);
  callbackQueue_ = std::move(queue);
}

void FakeURLSession::setReply(const std::string& url, ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  replies_[url] = std::move(reply);
}

void FakeURLSession::enqueueReply(ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(reply));
}

void FakeURLSession::holdCompletions(bool hold) {
  std::lock_guard lock(mutex_);
  hold_ = hold;
}

std::vector<FakeURLSession::Call> FakeURLSession::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::optional<FakeURLSession::Call> FakeURLSession::lastCall() const {
  std::lock_guard lock(mutex_);
  if (calls_.empty()) return std::nullopt;
  return calls_.back();
}

std::size_t FakeURLSession::pendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

std::shared_ptr<URLSessionTask> FakeURLSession::makeTask(TaskPlan plan) {
  std::lock_guard lock(mutex_);
  Call call{plan.kind, plan.request, plan.upload, plan.destination, nullptr};
  // Settled here, so a later setCallbackQueue() does not affect this task.
  auto queue = plan.queue ? plan.queue : callbackQueue_;
  auto task = std::make_shared<Task>(std::move(plan), weak_from_this(), std::move(queue));
  call.task = task;
  calls_.push_back(std::move(call));
  return task;
}

void FakeURLSession::resumed(const std::shared_ptr<Task>& task) {
  {
    std::lock_guard lock(mutex_);
    // No reply is picked for a held task yet, so one scripted after the resume can still answer
    // it. Turning the hold off does not release tasks already waiting.
    if (hold_) {
      pending_.push_back(task);
      return;
    }
  }
  task->answer(nextReply(task->originalRequest()));
}

void FakeURLSession::cancelled(const std::shared_ptr<Task>& task) {
  std::lock_guard lock(mutex_);
  std::erase(pending_, task);
}

bool FakeURLSession::completeNext() {
  std::shared_ptr<Task> task;
  {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return false;
    task = pending_.front();
    pending_.pop_front();
  }
  // Answered without the lock, since nextReply() takes it again and the mutex is not recursive.
  task->answer(nextReply(task->originalRequest()));
  return true;
}

void FakeURLSession::completeAll() {
  while (completeNext()) {
  }
}

void FakeURLSession::setResponder(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

ScriptedReply FakeURLSession::nextReply(const URLRequest& request) {
  Responder responder;
  {
    std::lock_guard lock(mutex_);
    // Copied so that it can be called without the lock; a responder may then use the session's own
    // methods.
    responder = responder_;
  }
  if (responder) {
    if (auto reply = responder(request)) return std::move(*reply);
  }
  std::lock_guard lock(mutex_);
  if (request.url) {
    auto text = request.url->absoluteString();
    // A request for /feed?page=2 is looked up as /feed, so a key set with a query or fragment
    // never matches.
    text = text.substr(0, text.find_first_of("?#"));
    if (const auto found = replies_.find(text); found != replies_.end()) return found->second;
  }
  // Reached only when neither the responder nor a URL reply answered, so those do not use up the
  // queue.
  if (!queued_.empty()) {
    auto reply = std::move(queued_.front());
    queued_.pop_front();
    return reply;
  }
  return ScriptedReply::failure(NetworkError{NetworkError::Kind::connection, 0, "no scripted reply"});
}

}  // namespace talvik::test
