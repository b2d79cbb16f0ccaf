#pragma once

#include <memory>
#include <optional>

#include "platform/reactive/Publisher.hpp"
#include "platform/reactive/SubscriberList.hpp"

namespace platform::reactive {

// Holds a current value; a new subscriber receives it at once, then every value
// sent later. `send` stores the value before any subscriber sees it, so a
// subscriber that reads `value()` reads the new one. Copies share one subject.
template <class T>
class CurrentValueSubject {
public:
  using Handler = typename Publisher<T>::Handler;

  explicit CurrentValueSubject(T initial) : state_(std::make_shared<State>(std::move(initial))) {}

  T value() const {
    std::lock_guard lock(state_->subscribers->mutex());
    return state_->value;
  }

  void send(const T& value) const {
    state_->subscribers->send(value, [&] { state_->value = value; });
  }

  [[nodiscard]] AnyCancellable sink(Handler handler) const { return subscribe(state_, std::move(handler)); }

  Publisher<T> publisher() const {
    return Publisher<T>([state = state_](Handler handler) { return subscribe(state, std::move(handler)); });
  }

  operator Publisher<T>() const { return publisher(); }  // NOLINT: a subject is a publisher

  std::size_t subscriberCount() const { return state_->subscribers->count(); }

private:
  struct State {
    explicit State(T initial) : value(std::move(initial)) {}
    T value;
    std::shared_ptr<SubscriberList<T>> subscribers = std::make_shared<SubscriberList<T>>();
  };

  static AnyCancellable subscribe(const std::shared_ptr<State>& state, Handler handler) {
    std::optional<T> replay;
    auto [cancellable, subscription] = state->subscribers->add(std::move(handler), [&] { replay = state->value; });
    state->subscribers->deliver(*subscription, *replay);
    return std::move(cancellable);
  }

  std::shared_ptr<State> state_;
};

}  // namespace platform::reactive
