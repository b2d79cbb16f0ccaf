#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/session/DataTaskSession.hpp"

namespace talvik::test {

// What a FakeURLSession answers to one task.
struct ScriptedReply {
  int statusCode = 200;
  platform::net::HeaderMap headers;
  std::vector<std::uint8_t> body;
  std::optional<platform::net::NetworkError> error;  // a transport failure instead of an answer
  bool withoutData = false;                          // an answer that brings no body at all

  static ScriptedReply status(int code, std::string_view body = {}, platform::net::HeaderMap headers = {});
  static ScriptedReply json(std::string_view text, int code = 200);
  static ScriptedReply failure(platform::net::NetworkError error);
};

// A DataTaskSession without a network: it records every task it makes and
// answers from a script. Replies set for a URL (its text without the query)
// are used every time; otherwise queued replies are used in order; with
// neither, a task fails with a `connection` error. Downloads write the body
// to the destination for a status below 400, like the real session.
//
// By default a resumed task is answered at once (its completion still runs on
// its queue). With holdCompletions(true) resumed tasks wait until the test
// calls completeNext() or completeAll().
class FakeURLSession : public platform::net::DataTaskSession, public std::enable_shared_from_this<FakeURLSession> {
public:
  struct Call {
    platform::net::TaskPlan::Kind kind;
    platform::net::URLRequest request;
    std::optional<platform::net::UploadBody> upload;
    std::filesystem::path destination;
    std::shared_ptr<platform::net::URLSessionTask> task;
  };

  static std::shared_ptr<FakeURLSession> make();

  // Where completions run when a task names no queue; the main queue by default.
  void setCallbackQueue(std::shared_ptr<platform::dispatch::Queue> queue);
  void setReply(const std::string& url, ScriptedReply reply);
  // Chooses answers by the request itself (its body, say) before the replies
  // above are asked; nothing leaves a request to them.
  using Responder = std::function<std::optional<ScriptedReply>(const platform::net::URLRequest&)>;
  void setResponder(Responder responder);
  void enqueueReply(ScriptedReply reply);
  void holdCompletions(bool hold);

  std::vector<Call> calls() const;
  std::optional<Call> lastCall() const;
  // Resumed tasks still waiting for their answer.
  std::size_t pendingCount() const;
  // Answers the oldest waiting task; false when none waits.
  bool completeNext();
  void completeAll();

  std::shared_ptr<platform::net::URLSessionTask> makeTask(platform::net::TaskPlan plan) override;

private:
  class Task;
  friend class Task;

  void resumed(const std::shared_ptr<Task>& task);
  void cancelled(const std::shared_ptr<Task>& task);
  ScriptedReply nextReply(const platform::net::URLRequest& request);

  mutable std::mutex mutex_;
  std::shared_ptr<platform::dispatch::Queue> callbackQueue_;
  std::map<std::string, ScriptedReply> replies_;
  Responder responder_;
  std::deque<ScriptedReply> queued_;
  bool hold_ = false;
  std::vector<Call> calls_;
  std::deque<std::shared_ptr<Task>> pending_;
};

}  // namespace talvik::test
