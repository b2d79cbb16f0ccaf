#pragma once

#include <memory>

#include "platform/reactive/Publisher.hpp"
#include "platform/reactive/SubscriberList.hpp"

namespace platform::reactive {

// Passes each sent value to the current subscribers. Copies share one subject.
template <class T>
class PassthroughSubject {
public:
  using Handler = typename Publisher<T>::Handler;

  PassthroughSubject() : subscribers_(std::make_shared<SubscriberList<T>>()) {}

  void send(const T& value) const {
    subscribers_->send(value, [] {});
  }

  [[nodiscard]] AnyCancellable sink(Handler handler) const {
    return subscribers_->add(std::move(handler), [] {}).first;
  }

  Publisher<T> publisher() const {
    return Publisher<T>(
        [subscribers = subscribers_](Handler handler) { return subscribers->add(std::move(handler), [] {}).first; });
  }

  operator Publisher<T>() const { return publisher(); }  // NOLINT: a subject is a publisher

  std::size_t subscriberCount() const { return subscribers_->count(); }

private:
  std::shared_ptr<SubscriberList<T>> subscribers_;
};

}  // namespace platform::reactive
