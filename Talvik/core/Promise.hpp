#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Talvik/core/Error.hpp"
#include "Talvik/core/PromiseError.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/dispatch/Semaphore.hpp"

namespace talvik {

using DispatchQueue = std::shared_ptr<platform::dispatch::Queue>;

// The process-wide concurrent queue "promises" on which handlers run unless a
// caller names another; created once, on first use.
DispatchQueue promisesQueue();

// Misuse of a promise that the library refuses instead of acting on: an error
// line in the log and a report to the crash reporter. The process goes on.
void reportPromiseMisuse(const std::string& message);

// The empty value of a promise without value.
struct Void {
  friend bool operator==(Void, Void) = default;
};

enum class PromiseState { pending, fulfilled, rejected };

// The result of an asynchronous operation: settles once (the first fulfil or
// reject wins), and every handler attached to it, before or after settling,
// runs exactly once, asynchronously, on its own queue. Copies are handles to
// the same promise. Handlers run outside the promise's lock, and a settled
// promise holds nothing of itself, so it is released with its last handle.
template <class T = Void>
class Promise {
public:
  using Value = std::conditional_t<std::is_void_v<T>, Void, T>;
  using ValueHandler = std::function<void(const Value&)>;
  using ErrorHandler = std::function<void(const Error&)>;
  using Fulfill = std::function<void(Value)>;
  using Reject = std::function<void(Error)>;

  Promise() : state_(std::make_shared<State>()) {}

  // Runs work(fulfill, reject) on `queue`; an exception thrown by the work rejects.
  Promise(const DispatchQueue& queue, std::function<void(Fulfill, Reject)> work) : Promise() {
    auto self = *this;
    queue->async([self, work = std::move(work)] {
      try {
        work([self](Value value) { self.fulfill(std::move(value)); },
             [self](Error error) { self.reject(std::move(error)); });
      } catch (...) {
        self.reject(Error::current());
      }
    });
  }

  static Promise fulfilled(Value value) {
    Promise promise;
    promise.fulfill(std::move(value));
    return promise;
  }
  static Promise rejected(Error error) {
    Promise promise;
    promise.reject(std::move(error));
    return promise;
  }

  void fulfill(Value value) const { settle(std::move(value), std::nullopt); }
  void fulfill() const requires std::is_same_v<Value, Void> { fulfill(Void{}); }
  void reject(Error error) const { settle(std::nullopt, std::move(error)); }

  // A handler that throws is ignored: the promise is settled already.
  // A promise whose value a handler takes has no other reader: this one is
  // then refused (reported, never run).
  Promise whenFulfilled(const DispatchQueue& queue, ValueHandler handler) const {
    if (addValueReader(ValueReader::sharing)) attachOutcome(queue, &State::valueIfFulfilled, std::move(handler));
    return *this;
  }
  Promise whenFulfilled(ValueHandler handler) const { return whenFulfilled(promisesQueue(), std::move(handler)); }
  Promise whenFulfilled(const DispatchQueue& queue,
                        std::function<void()> handler) const requires std::is_same_v<Value, Void> {
    return whenFulfilled(queue, ValueHandler([handler = std::move(handler)](const Void&) { handler(); }));
  }
  Promise whenFulfilled(std::function<void()> handler) const requires std::is_same_v<Value, Void> {
    return whenFulfilled(promisesQueue(), std::move(handler));
  }
  // For a promise this handler alone reads: the value is moved to it rather
  // than copied. It must be the promise's only reader of the value: a taking
  // handler attached after another reader, and any reader attached after it,
  // is refused (reported, never run); awaiting or piping such a promise fails
  // with promiseFailed.
  Promise whenFulfilledTaking(const DispatchQueue& queue, std::function<void(Value)> handler) const {
    if (addValueReader(ValueReader::taking)) attachOutcome(queue, &State::takeValueIfFulfilled, std::move(handler));
    return *this;
  }

  Promise whenRejected(const DispatchQueue& queue, ErrorHandler handler) const {
    return attachOutcome(queue, &State::errorIfRejected, std::move(handler));
  }
  Promise whenRejected(ErrorHandler handler) const { return whenRejected(promisesQueue(), std::move(handler)); }

  // The names the network and client layers use for the two registrations.
  template <class... Args>
  Promise then(Args&&... args) const {
    return whenFulfilled(std::forward<Args>(args)...);
  }
  template <class... Args>
  Promise catchError(Args&&... args) const {
    return whenRejected(std::forward<Args>(args)...);
  }

  // Forwards this promise's outcome to `other`, from the "promises" queue.
  void pipe(const Promise& other) const {
    if (!addValueReader(ValueReader::sharing)) {
      other.reject(PromiseError::promiseFailed());
      return;
    }
    attachOutcome(promisesQueue(), &State::valueIfFulfilled,
                  ValueHandler([other](const Value& value) { other.fulfill(value); }));
    whenRejected(promisesQueue(), [other](const Error& error) { other.reject(error); });
  }

  // Blocks until settled; returns the value or throws the error. Must not be
  // called where the producer needs this thread to settle the promise.
  Value await() const {
    struct Outcome {
      platform::dispatch::Semaphore done;
      std::optional<Value> value;
      std::optional<Error> error;
    };
    // Its value taken by a handler, the promise has nothing left to return.
    if (!addValueReader(ValueReader::sharing)) throw PromiseError::promiseFailed();
    auto outcome = std::make_shared<Outcome>();
    auto queue = platform::dispatch::Queue::makeConcurrent("com.promise.await");
    attachOutcome(queue, &State::valueIfFulfilled, ValueHandler([outcome](const Value& value) {
                    outcome->value = value;
                    outcome->done.signal();
                  }));
    whenRejected(queue, [outcome](const Error& error) {
      outcome->error = error;
      outcome->done.signal();
    });
    outcome->done.wait();
    if (outcome->error) outcome->error->raise();
    if (outcome->value) return std::move(*outcome->value);
    throw PromiseError::promiseFailed();
  }

  PromiseState state() const {
    std::lock_guard lock(state_->mutex);
    return state_->state;
  }

  // Handles compare equal when they stand for the same promise.
  friend bool operator==(const Promise& a, const Promise& b) { return a.state_ == b.state_; }

private:
  struct State;
  enum class ValueReader { sharing, taking };
  // Submits a handler's work item; it is handed the state only when it fires, so
  // pending handlers never keep their promise alive.
  using Callback = std::function<void(const std::shared_ptr<State>&)>;

  struct State {
    std::mutex mutex;
    PromiseState state = PromiseState::pending;
    std::optional<Value> value;
    std::optional<Error> error;
    std::vector<Callback> callbacks;
    bool isClosed = false;
    bool hasValueReader = false;
    bool valueIsTaken = false;  // a taking handler reads it, so no one else may

    std::optional<Value> valueIfFulfilled() {
      std::lock_guard lock(mutex);
      if (state != PromiseState::fulfilled) return std::nullopt;
      return value;
    }
    std::optional<Value> takeValueIfFulfilled() {
      std::lock_guard lock(mutex);
      if (state != PromiseState::fulfilled) return std::nullopt;
      return std::move(value);
    }
    std::optional<Error> errorIfRejected() {
      std::lock_guard lock(mutex);
      if (state != PromiseState::rejected) return std::nullopt;
      return error;
    }
    // Takes the registered callbacks once the promise is settled and closes it.
    std::vector<Callback> takeCallbacksIfSettled() {
      if (state == PromiseState::pending || callbacks.empty() || isClosed) return {};
      isClosed = true;
      return std::exchange(callbacks, {});
    }
  };

  void settle(std::optional<Value> value, std::optional<Error> error) const {
    std::vector<Callback> ready;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->state != PromiseState::pending) return;
      state_->value = std::move(value);
      state_->error = std::move(error);
      state_->state = state_->value ? PromiseState::fulfilled : PromiseState::rejected;
      ready = state_->takeCallbacksIfSettled();
    }
    for (auto& callback : ready) callback(state_);
  }

  // Whether one more reader of the value may be attached; records it if so,
  // and reports the misuse if not.
  bool addValueReader(ValueReader reader) const {
    {
      std::lock_guard lock(state_->mutex);
      const bool refused = state_->valueIsTaken || (reader == ValueReader::taking && state_->hasValueReader);
      if (!refused) {
        state_->hasValueReader = true;
        state_->valueIsTaken = reader == ValueReader::taking;
        return true;
      }
    }
    reportPromiseMisuse(reader == ValueReader::taking
                            ? "Promise: a handler may take the value only as its only reader; the taking handler is "
                              "refused"
                            : "Promise: the value was handed to a handler that takes it; this reader is refused");
    return false;
  }

  void attach(const DispatchQueue& queue, std::function<void(const std::shared_ptr<State>&)> work) const {
    Callback submit = [queue, work = std::move(work)](const std::shared_ptr<State>& state) {
      queue->async([work, state] { work(state); });
    };
    std::vector<Callback> ready;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->isClosed) {
        ready.push_back(std::move(submit));
      } else {
        state_->callbacks.push_back(std::move(submit));
        ready = state_->takeCallbacksIfSettled();
      }
    }
    for (auto& callback : ready) callback(state_);
  }

  // Hands `handler` the outcome `take` finds once the promise settled; nothing
  // when it settled the other way. A handler that throws is ignored.
  template <class Outcome, class Handler>
  Promise attachOutcome(const DispatchQueue& queue, std::optional<Outcome> (State::*take)(), Handler handler) const {
    attach(queue, [take, handler = std::move(handler)](const std::shared_ptr<State>& state) {
      auto outcome = ((*state).*take)();
      if (!outcome) return;
      try {
        handler(std::move(*outcome));
      } catch (...) {
      }
    });
    return *this;
  }

  std::shared_ptr<State> state_;
};

}  // namespace talvik
