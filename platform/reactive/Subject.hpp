#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/reactive/Cancellable.hpp"

namespace platform::reactive {

// Subscribers of one subject, keyed by subscription order. Values are delivered
// synchronously on the sending thread, outside the lock, so a subscriber may
// send, subscribe or cancel from inside its callback.
template <class T>
class SubscriberList : public std::enable_shared_from_this<SubscriberList<T>> {
public:
  using Callback = std::function<void(const T&)>;

  std::uint64_t add(Callback callback) {
    std::lock_guard lock(mutex_);
    auto id = nextId_++;
    callbacks_.emplace(id, std::make_shared<Callback>(std::move(callback)));
    return id;
  }

  void remove(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    callbacks_.erase(id);
  }

  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return callbacks_.size();
  }

  void send(const T& value) {
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Callback>>> snapshot;
    {
      std::lock_guard lock(mutex_);
      snapshot.assign(callbacks_.begin(), callbacks_.end());
    }
    for (auto& [id, callback] : snapshot) {
      if (isSubscribed(id)) (*callback)(value);
    }
  }

  Cancellable cancellable(std::uint64_t id) {
    std::weak_ptr<SubscriberList> weak = this->shared_from_this();
    return Cancellable([weak, id] {
      if (auto list = weak.lock()) list->remove(id);
    });
  }

private:
  bool isSubscribed(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    return callbacks_.count(id) != 0;
  }

  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::shared_ptr<Callback>> callbacks_;
  std::uint64_t nextId_ = 0;
};

// Sends each value to the subscribers present at that moment; keeps nothing.
template <class T>
class PassthroughSubject {
public:
  PassthroughSubject() : subscribers_(std::make_shared<SubscriberList<T>>()) {}

  [[nodiscard]] Cancellable sink(std::function<void(const T&)> receive) {
    return subscribers_->cancellable(subscribers_->add(std::move(receive)));
  }
  void send(const T& value) { subscribers_->send(value); }
  std::size_t subscriberCount() const { return subscribers_->count(); }

private:
  std::shared_ptr<SubscriberList<T>> subscribers_;
};

// Holds the latest value; a new subscriber receives it at once, then every change.
template <class T>
class CurrentValueSubject {
public:
  explicit CurrentValueSubject(T initial) : value_(std::move(initial)), subscribers_(std::make_shared<SubscriberList<T>>()) {}

  T value() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  [[nodiscard]] Cancellable sink(std::function<void(const T&)> receive) {
    auto id = subscribers_->add(receive);
    auto cancellable = subscribers_->cancellable(id);
    receive(value());
    return cancellable;
  }

  void send(const T& value) {
    {
      std::lock_guard lock(mutex_);
      value_ = value;
    }
    subscribers_->send(value);
  }

  std::size_t subscriberCount() const { return subscribers_->count(); }

private:
  mutable std::mutex mutex_;
  T value_;
  std::shared_ptr<SubscriberList<T>> subscribers_;
};

}  // namespace platform::reactive
