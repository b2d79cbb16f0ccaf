#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/reactive/AnyCancellable.hpp"

namespace platform::reactive {

// The subscribers of one subject. Delivery runs outside the lock over a snapshot,
// so a subscriber may subscribe, cancel itself or cancel others while being called:
// a cancelled subscriber gets nothing more, the others miss nothing. The list is
// replaced, never changed, so a snapshot costs a send no copy of it.
template <class T>
class SubscriberList : public std::enable_shared_from_this<SubscriberList<T>> {
public:
  using Handler = std::function<void(const T&)>;

  struct Subscription {
    std::shared_ptr<const Handler> handler;  // cleared on cancel; a running call keeps its copy
  };

  // Adds a subscriber; `underLock` runs while the lock is held (the replay of a
  // current value is read there so no send slips between it and the insertion).
  template <class UnderLock>
  std::pair<AnyCancellable, std::shared_ptr<Subscription>> add(Handler handler, UnderLock&& underLock) {
    auto subscription = std::make_shared<Subscription>();
    subscription->handler = std::make_shared<const Handler>(std::move(handler));
    {
      std::lock_guard lock(mutex_);
      auto next = subscriptions_ ? std::make_shared<List>(*subscriptions_) : std::make_shared<List>();
      next->push_back(subscription);
      subscriptions_ = std::move(next);
      underLock();
    }
    std::weak_ptr<SubscriberList> weakList = this->shared_from_this();
    std::weak_ptr<Subscription> weakSubscription = subscription;
    AnyCancellable cancellable([weakList, weakSubscription] {
      if (auto list = weakList.lock()) list->remove(weakSubscription.lock());
    });
    return {std::move(cancellable), subscription};
  }

  template <class UnderLock>
  void send(const T& value, UnderLock&& underLock) {
    std::shared_ptr<const List> snapshot;
    {
      std::lock_guard lock(mutex_);
      underLock();
      snapshot = subscriptions_;
    }
    if (!snapshot) return;
    for (const auto& subscription : *snapshot) deliver(*subscription, value);
  }

  void deliver(const Subscription& subscription, const T& value) {
    std::shared_ptr<const Handler> handler;
    {
      std::lock_guard lock(mutex_);
      handler = subscription.handler;
    }
    if (handler) (*handler)(value);
  }

  std::mutex& mutex() { return mutex_; }

  std::size_t count() {
    std::lock_guard lock(mutex_);
    return subscriptions_ ? subscriptions_->size() : 0;
  }

private:
  void remove(const std::shared_ptr<Subscription>& subscription) {
    if (!subscription) return;
    std::shared_ptr<const Handler> released;
    {
      std::lock_guard lock(mutex_);
      released = std::move(subscription->handler);
      subscription->handler = nullptr;
      if (subscriptions_) {
        auto next = std::make_shared<List>(*subscriptions_);
        std::erase(*next, subscription);
        subscriptions_ = std::move(next);
      }
    }
    // `released` dies here, outside the lock, so captured owners may run their destructors freely.
  }

  using List = std::vector<std::shared_ptr<Subscription>>;

  std::mutex mutex_;
  std::shared_ptr<const List> subscriptions_;  // null while there were never any
};

}  // namespace platform::reactive
