#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dispatch/Queue.hpp"
#include "platform/reactive/Subject.hpp"

namespace talvik {

// A first-in-first-out list owned by its own serial queue. After every change
// it publishes its whole content, from the main queue. Make it with make().
template <class T>
class Queue : public std::enable_shared_from_this<Queue<T>> {
public:
  static std::shared_ptr<Queue> make() { return std::shared_ptr<Queue>(new Queue()); }

  platform::reactive::CurrentValueSubject<std::vector<T>>& elementsPublisher() { return elementsPublisher_; }

  // Returns at once; the element is appended on the queue.
  void enqueue(T element) {
    performAsync([element = std::move(element)](Queue& self) {
      self.elements_.push_back(element);
      self.publish(self.shared_from_this());
    });
  }

  // These wait on the queue: never call them from work running on it.
  std::optional<T> dequeue() {
    std::optional<T> head;
    queue_->sync([&] {
      if (elements_.empty()) return;
      head = std::move(elements_.front());
      elements_.pop_front();
      publish(this->weak_from_this());
    });
    return head;
  }

  std::vector<T> remove(const std::function<bool(const T&)>& where) {
    std::vector<T> removed;
    queue_->sync([&] {
      std::deque<T> kept;
      for (auto& element : elements_) {
        if (where(element)) {
          removed.push_back(std::move(element));
        } else {
          kept.push_back(std::move(element));
        }
      }
      elements_ = std::move(kept);
      if (!removed.empty()) publish(this->weak_from_this());
    });
    return removed;
  }

  bool isEmpty() {
    bool empty = true;
    queue_->sync([&] { empty = elements_.empty(); });
    return empty;
  }

  // Runs the work on the queue unless the Queue is gone by then.
  void performAsync(std::function<void(Queue&)> work) {
    std::weak_ptr<Queue> weak = this->shared_from_this();
    queue_->async([weak, work = std::move(work)] {
      if (auto self = weak.lock()) work(*self);
    });
  }

private:
  Queue() : queue_(platform::dispatch::Queue::makeSerial("com.queue.serial")), elementsPublisher_({}) {}

  // Called on the queue: the snapshot is taken now and sent from the main queue.
  // After a take or a removal the Queue is held weakly, so a publication that
  // finds it gone is dropped.
  template <class Owner>
  void publish(Owner owner) {
    std::vector<T> snapshot(elements_.begin(), elements_.end());
    platform::dispatch::Queue::main()->async([owner, snapshot = std::move(snapshot)] {
      std::shared_ptr<Queue> self;
      if constexpr (std::is_same_v<Owner, std::weak_ptr<Queue>>) {
        self = owner.lock();
      } else {
        self = owner;
      }
      if (self) self->elementsPublisher_.send(snapshot);
    });
  }

  std::deque<T> elements_;
  std::shared_ptr<platform::dispatch::Queue> queue_;
  platform::reactive::CurrentValueSubject<std::vector<T>> elementsPublisher_;
};

// Drains a Queue: hands each element to `execute` exactly once, in order,
// whenever the queue publishes (on the main thread), and once at creation.
template <class T>
class Watcher {
public:
  Watcher(std::shared_ptr<Queue<T>> queue, std::function<void(T)> execute)
      : state_(std::make_shared<State>(State{std::move(queue), std::move(execute)})) {
    std::weak_ptr<State> weak = state_;
    cancellable_ = state_->queue->elementsPublisher().sink([weak](const std::vector<T>&) {
      if (auto state = weak.lock()) state->drain();
    });
  }

  void drain() { state_->drain(); }

private:
  struct State {
    std::shared_ptr<Queue<T>> queue;
    std::function<void(T)> execute;

    void drain() {
      while (auto element = queue->dequeue()) execute(std::move(*element));
    }
  };

  std::shared_ptr<State> state_;
  platform::reactive::Cancellable cancellable_;
};

}  // namespace talvik
