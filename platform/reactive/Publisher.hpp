/*
 * Wraps a subscribe function in a copyable value and builds operators by nesting such functions.
 * Nothing runs until a sink is attached; each operator then subscribes upstream with a lambda that
 * transforms, drops or reschedules values, and returns a cancellable that reaches upstream. State
 * such as the last value or a pending item is created inside the subscribe function and shared by
 * its lambdas, so two sinks on one publisher do not affect each other. Where an operator has a
 * mutex, it releases it before calling the subscriber's handler.
 */
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/dispatch/Queue.hpp"
#include "platform/dispatch/Time.hpp"
#include "platform/reactive/AnyCancellable.hpp"

namespace platform::reactive {

// A stream of values that subscribers receive through `sink`. Publishers are
// cheap values; operators return new publishers that subscribe upstream when
// they are subscribed to.
template <class T>
class Publisher {
public:
  using Output = T;
  using Handler = std::function<void(const T&)>;
  using Subscribe = std::function<AnyCancellable(Handler)>;

  explicit Publisher(Subscribe subscribe) : subscribe_(std::move(subscribe)) {}

  [[nodiscard]] AnyCancellable sink(Handler handler) const { return subscribe_(std::move(handler)); }

  // decay_t strips references and const from the result type, so a transform that returns const
  // std::string& gives a Publisher<std::string>.
  template <class F, class U = std::decay_t<std::invoke_result_t<F, const T&>>>
  Publisher<U> map(F transform) const {
    return Publisher<U>([upstream = *this, transform](typename Publisher<U>::Handler handler) {
      return upstream.sink([transform, handler = std::move(handler)](const T& value) { handler(transform(value)); });
    });
  }

  // `transform` returns an optional; absent results are dropped.
  template <class F, class U = typename std::decay_t<std::invoke_result_t<F, const T&>>::value_type>
  Publisher<U> compactMap(F transform) const {
    return Publisher<U>([upstream = *this, transform](typename Publisher<U>::Handler handler) {
      return upstream.sink([transform, handler = std::move(handler)](const T& value) {
        // Tests whether the optional holds something, not what it holds: an optional containing 0
        // or false is still delivered.
        if (auto result = transform(value)) handler(*result);
      });
    });
  }

  template <class Predicate>
  Publisher<T> filter(Predicate predicate) const {
    return Publisher<T>([upstream = *this, predicate](Handler handler) {
      return upstream.sink([predicate, handler = std::move(handler)](const T& value) {
        if (predicate(value)) handler(value);
      });
    });
  }

  Publisher<T> removeDuplicates() const {
    return removeDuplicates([](const T& previous, const T& current) { return previous == current; });
  }

  // Drops a value that `isDuplicate(previous, current)` finds equal to the
  // one delivered before it.
  template <class Equivalence>
  Publisher<T> removeDuplicates(Equivalence isDuplicate) const {
    return Publisher<T>([upstream = *this, isDuplicate](Handler handler) {
      struct State {
        std::mutex mutex;
        std::optional<T> last;
      };
      auto state = std::make_shared<State>();
      return upstream.sink([state, isDuplicate, handler = std::move(handler)](const T& value) {
        {
          std::lock_guard lock(state->mutex);
          // The first value passes because last is empty. A dropped value does not replace last,
          // so comparison stays with the delivered one: if values less than 1 apart count as
          // duplicates, 1.0, 1.6, 2.2 delivers 1.0 and 2.2. With plain equality, 1, 1, 2, 1
          // delivers 1, 2, 1.
          if (state->last && isDuplicate(*state->last, value)) return;
          state->last = value;
        }
        // Called after the lock is released, so a handler that triggers another value on this
        // stream does not block on the mutex.
        handler(value);
      });
    });
  }

  Publisher<T> dropFirst(std::size_t count = 1) const {
    return Publisher<T>([upstream = *this, count](Handler handler) {
      auto seen = std::make_shared<std::atomic<std::size_t>>(0);
      return upstream.sink([seen, count, handler = std::move(handler)](const T& value) {
        // fetch_add returns the number of values seen before this one. With count 1 the first
        // value reads 0 and is dropped, the second reads 1 and passes; count 0 drops nothing.
        if (seen->fetch_add(1) >= count) handler(value);
      });
    });
  }

  // Delivers every value asynchronously on `queue`, on a later turn even when
  // sent there. Nothing is delivered after the subscription was cancelled.
  Publisher<T> receiveOn(std::shared_ptr<dispatch::Queue> queue) const {
    return Publisher<T>([upstream = *this, queue](Handler handler) {
      auto active = std::make_shared<std::atomic<bool>>(true);
      auto shared = std::make_shared<Handler>(std::move(handler));
      auto upstreamCancellable =
          std::make_shared<AnyCancellable>(upstream.sink([queue, active, shared](const T& value) {
            // The value is captured by copy, because the reference is only good during the
            // upstream call and the block runs later.
            queue->async([active, shared, value] {
              // Checked when the block runs rather than when it is queued, so values still waiting
              // at cancellation are dropped.
              if (active->load()) (*shared)(value);
            });
          }));
      return AnyCancellable([active, upstreamCancellable] {
        // Cancelling upstream stops new values only; the flag is what silences blocks already on
        // the queue.
        active->store(false);
        upstreamCancellable->cancel();
      });
    });
  }

  // Delivers a value on `queue` once `interval` passed without a newer one.
  Publisher<T> debounce(dispatch::Duration interval, std::shared_ptr<dispatch::Queue> queue) const {
    return Publisher<T>([upstream = *this, interval, queue](Handler handler) {
      struct State {
        std::mutex mutex;
        std::shared_ptr<dispatch::WorkItem> pending;
        bool active = true;
      };
      auto state = std::make_shared<State>();
      auto shared = std::make_shared<Handler>(std::move(handler));
      auto upstreamCancellable =
          std::make_shared<AnyCancellable>(upstream.sink([state, shared, interval, queue](const T& value) {
            auto item = dispatch::WorkItem::make([state, shared, value] {
              {
                std::lock_guard lock(state->mutex);
                // Catches an item that had already begun, or was scheduled late, when the
                // subscription was cancelled.
                if (!state->active) return;
              }
              (*shared)(value);
            });
            {
              std::lock_guard lock(state->mutex);
              if (!state->active) return;
              // Each value displaces the one still waiting. With an interval of 300 ms and values
              // at 0, 100 and 200 ms, only the third is delivered, at about 500 ms.
              if (state->pending) state->pending->cancel();
              state->pending = item;
            }
            // Scheduled outside the lock. A cancellation that slips in before this call is still
            // honoured, because the item checks active itself.
            queue->asyncAfter(interval, item);
          }));
      return AnyCancellable([state, upstreamCancellable] {
        {
          std::lock_guard lock(state->mutex);
          state->active = false;
          if (state->pending) state->pending->cancel();
          // The item's closure holds state and state holds the item; dropping the item here keeps
          // the two from holding each other alive.
          state->pending = nullptr;
        }
        upstreamCancellable->cancel();
      });
    });
  }

private:
  Subscribe subscribe_;
};

// Emits the pair of the latest values once both publishers have emitted.
template <class A, class B>
Publisher<std::pair<A, B>> combineLatest(Publisher<A> first, Publisher<B> second) {
  using Pair = std::pair<A, B>;
  return Publisher<Pair>([first, second](typename Publisher<Pair>::Handler handler) {
    struct State {
      std::mutex mutex;
      std::optional<A> a;
      std::optional<B> b;
    };
    auto state = std::make_shared<State>();
    auto shared = std::make_shared<typename Publisher<Pair>::Handler>(std::move(handler));
    // Storing the new value and testing for a complete pair happen under one lock, and the pair is
    // copied out so that the handler runs without it. For a1, a2, b1, a3 the subscriber gets (a2,
    // b1) and (a3, b1); a1 is overwritten before b exists.
    auto emit = [state, shared](auto update) {
      std::optional<Pair> latest;
      {
        std::lock_guard lock(state->mutex);
        update(*state);
        if (state->a && state->b) latest.emplace(*state->a, *state->b);
      }
      if (latest) (*shared)(*latest);
    };
    // The publishers are subscribed in order. If both replay a current value, the first replay
    // only fills a, and the second completes the pair, so the subscriber starts with one pair.
    auto firstCancellable =
        std::make_shared<AnyCancellable>(first.sink([emit](const A& value) { emit([&](State& s) { s.a = value; }); }));
    auto secondCancellable =
        std::make_shared<AnyCancellable>(second.sink([emit](const B& value) { emit([&](State& s) { s.b = value; }); }));
    return AnyCancellable([firstCancellable, secondCancellable] {
      firstCancellable->cancel();
      secondCancellable->cancel();
    });
  });
}

}  // namespace platform::reactive
