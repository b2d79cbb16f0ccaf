/*
 * Lets API tests run the library against a local backend and wait for its promises. BackendTest
 * keeps one backend for the suite and, before each test, installs a new FakeChatSession as the
 * source of token and ids; connectChat() fills that session from a real connect. waitFor() turns a
 * promise into a Settled value on the test's thread. Session source and HTTP session are set
 * through static calls, so what one test installs has to be undone before the next.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/ChatAuthenticator.hpp"
#include "Talvik/api/ChatSessionSource.hpp"
#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/core/Promise.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "platform/dispatch/Semaphore.hpp"
#include "platform/net/http/URLCache.hpp"
#include "tests/support/DevBackend.hpp"

namespace talvik::test {

// The chat client's values as a test sets them.
class FakeChatSession final : public ChatSessionSource {
public:
  std::optional<std::string> token, id, bot, language;
  std::string key = "test-bot";
  std::optional<std::map<std::string, std::string>> context;

  std::optional<std::string> chatToken() const override { return locked(token); }
  std::optional<std::string> chatId() const override { return locked(id); }
  std::optional<std::string> botId() const override { return locked(bot); }
  std::string botKey() const override { return locked(key); }
  std::optional<std::map<std::string, std::string>> newContext() const override { return locked(context); }
  void clearNewContext() override {
    std::lock_guard lock(mutex_);
    context.reset();
  }
  std::optional<std::string> languageCode() const override { return locked(language); }

  void setContext(std::optional<std::map<std::string, std::string>> value) {
    std::lock_guard lock(mutex_);
    context = std::move(value);
  }

private:
  // Returns a copy made under the lock, so a reader never sees a context that setContext() or
  // clearNewContext() is halfway through changing.
  template <class T>
  T locked(const T& value) const {
    std::lock_guard lock(mutex_);
    return value;
  }
  mutable std::mutex mutex_;
};

// The host-token hooks as a test drives them.
class FakeAuthenticator final : public ChatAuthenticator {
public:
  // Atomic, so that the hooks can be called on one thread while the test sets or reads these on
  // another.
  std::atomic<bool> connected{true};
  std::atomic<bool> authenticated{true};
  std::atomic<int> authentications{0};
  std::atomic<int> refreshes{0};
  // What a renewal does; by default it is answered at once.
  std::function<Promise<>()> renew = [] { return Promise<>::fulfilled(Void{}); };

  bool isConnected() const override { return connected; }
  bool isAuthenticated() const override { return authenticated; }
  // Counted before renew() runs, so an attempt that is rejected or never answered counts as well.
  Promise<> authenticateChat(bool) override {
    ++authentications;
    return renew();
  }
  void refreshAuthToken() override { ++refreshes; }
};

// The outcome of a promise, waited for on the test's thread.
template <class T>
struct Settled {
  // Both stay empty when waitFor() gives up before the promise settles.
  std::optional<typename Promise<T>::Value> value;
  std::optional<Error> error;

  bool fulfilled() const { return value.has_value(); }
  // The library's error case, when rejected with one.
  std::optional<TalvikSDKError::Case> sdkError() const {
    if (!error) return std::nullopt;
    if (auto sdk = error->as<TalvikSDKError>()) return sdk->errorCase();
    return std::nullopt;
  }
  // 0 means that there was no HTTP error: the promise was fulfilled, did not settle, or was
  // rejected with something else.
  int httpStatus() const {
    auto sdk = error ? error->as<TalvikSDKError>() : nullptr;
    return sdk && sdk->errorCase() == TalvikSDKError::Case::httpError ? sdk->number() : 0;
  }
};

template <class T>
Settled<T> waitFor(const Promise<T>& promise, double seconds = 10.0) {
  // Owned by the callbacks as well as by this call. A promise that settles after the timeout then
  // still writes to live memory, not to a stack frame that is gone.
  struct Shared {
    platform::dispatch::Semaphore done;
    Settled<T> outcome;
  };
  auto shared = std::make_shared<Shared>();
  promise.whenFulfilled(promisesQueue(), [shared](const typename Promise<T>::Value& value) {
    // The outcome is stored before the signal, which is what makes it visible to the waiting
    // thread.
    shared->outcome.value = value;
    shared->done.signal();
  });
  promise.whenRejected(promisesQueue(), [shared](const Error& error) {
    shared->outcome.error = error;
    shared->done.signal();
  });
  // An EXPECT, since gtest's fatal assertions need a function returning void. The test is marked
  // as failed and goes on with what was stored.
  EXPECT_TRUE(shared->done.waitFor(seconds)) << "the promise did not settle";
  return shared->outcome;
}

inline std::string textOf(const Data& data) { return std::string(data.begin(), data.end()); }

// One dev backend for a whole test suite; each test starts with a fresh
// request log, the library pointed at the backend and a session without chat.
class BackendTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { backend_ = std::make_unique<DevBackend>(); }
  static void TearDownTestSuite() { backend_.reset(); }

  void SetUp() override {
    backend_->reset(true);
    config_ = std::make_unique<BackendConfig>(backend_->port());
    session_ = std::make_shared<FakeChatSession>();
    ChatAPI::setSessionSource(session_);
    // Drops a scripted session that an earlier test may have installed.
    HTTPClient::setSession(nullptr);
    // An answer from the cache would never reach the backend and would be missing from its request
    // log.
    platform::net::URLCache::shared()->removeAllCachedResponses();
  }
  void TearDown() override {
    ChatAPI::setSessionSource(nullptr);
    config_.reset();
  }

  const DevBackend& backend() const { return *backend_; }

  // Opens a chat and keeps its token and id in the session, as the client does.
  ConnectionDTO connectChat() {
    auto connected = waitFor(ChatAPI::connect());
    if (!connected.value) {
      // Records the failure and returns an empty connection; session_ then stays without a chat,
      // and the calling test runs on.
      ADD_FAILURE() << "connect failed: " << (connected.error ? connected.error->description() : "");
      return {};
    }
    session_->token = connected.value->token;
    session_->id = connected.value->chatID;
    // Chosen here, not taken from the answer; the upload tests look for the same id in the headers
    // of the storage request.
    session_->bot = "1001";
    return *connected.value;
  }

  static inline std::unique_ptr<DevBackend> backend_;
  std::unique_ptr<BackendConfig> config_;
  std::shared_ptr<FakeChatSession> session_;
};

}  // namespace talvik::test
