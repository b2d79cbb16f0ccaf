/*
 * Lets a test run URL loads as if they were plain blocking calls. The loading helpers each start a
 * task whose completion is delivered on the main queue, and the calling thread then drives the
 * main loop until that completion has stored its result. Small converters around them build
 * requests for a local peer and read a result back as text, JSON or an error kind.
 */
#pragma once

#include <gmock/gmock.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/net/session/DataTaskSession.hpp"
#include "tests/support/NodePeer.hpp"

namespace platform::net::testing {

inline constexpr double waitSeconds = 10.0;

inline std::string httpBase(const talvik::test::NodePeer& peer, bool tls = false,
                            const std::string& host = "127.0.0.1") {
  return std::string(tls ? "https://" : "http://") + host + ":" + std::to_string(peer.port());
}

inline URLRequest requestFor(const std::string& url, std::string method = "GET") {
  URLRequest request(URL::parse(url));
  request.httpMethod = std::move(method);
  return request;
}

inline std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

inline std::string textOf(const std::optional<std::vector<std::uint8_t>>& data) {
  return data ? std::string(data->begin(), data->end()) : std::string();
}

// Collects a task's outcome on the main queue and waits for it there.
template <typename Result>
class Outcome {
public:
  std::function<void(Result)> completion() {
    // The state is captured by shared pointer, so a completion that arrives after wait has timed
    // out and the Outcome is gone still writes to live memory.
    return [state = state_](Result result) {
      ++state->calls;
      state->result = std::move(result);
    };
  }
  // Waits (bounded) for the completion and hands back its result.
  Result wait(double seconds = waitSeconds) {
    EXPECT_TRUE(dispatch::MainLoop::shared().runUntil([&] { return state_->result.has_value(); }, seconds))
        << "no completion";
    // A timeout is a non-fatal failure, so the caller still gets a value, a default-constructed
    // Result, and the test goes on.
    return state_->result.value_or(Result{});
  }
  int calls() const { return state_->calls; }

private:
  struct State {
    std::optional<Result> result;
    int calls = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

inline DataTaskResult load(DataTaskSession& session, URLRequest request, double seconds = waitSeconds) {
  Outcome<DataTaskResult> outcome;
  session.dataTask(std::move(request), outcome.completion(), dispatch::Queue::main())->resume();
  return outcome.wait(seconds);
}

inline DataTaskResult upload(DataTaskSession& session, URLRequest request, UploadBody body) {
  Outcome<DataTaskResult> outcome;
  session.uploadTask(std::move(request), std::move(body), outcome.completion(), dispatch::Queue::main())->resume();
  return outcome.wait();
}

inline DownloadTaskResult download(DataTaskSession& session, URLRequest request, std::filesystem::path destination,
                                   double seconds = waitSeconds) {
  Outcome<DownloadTaskResult> outcome;
  session.downloadTask(std::move(request), std::move(destination), outcome.completion(), dispatch::Queue::main())
      ->resume();
  return outcome.wait(seconds);
}

inline nlohmann::json jsonOf(const DataTaskResult& result) {
  // With exceptions off, a missing or malformed body gives a discarded value instead of a throw.
  return nlohmann::json::parse(textOf(result.data), nullptr, false);
}

// The values of a request field as the echo peer saw them, in any letter case.
inline std::vector<std::string> echoedField(const nlohmann::json& echo, std::string_view name) {
  std::vector<std::string> values;
  // Each entry is a name and value pair, so a field listed twice yields two values in order. The
  // headers key must exist, because a const json cannot insert it.
  for (const auto& pair : echo["headers"]) {
    if (equalsIgnoringCase(pair[0].get<std::string>(), name)) values.push_back(pair[1].get<std::string>());
  }
  return values;
}

inline std::optional<NetworkError::Kind> errorKind(const std::optional<NetworkError>& error) {
  if (!error) return std::nullopt;
  return error->kind;
}

}  // namespace platform::net::testing
