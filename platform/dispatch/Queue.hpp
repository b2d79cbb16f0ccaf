#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/dispatch/Time.hpp"
#include "platform/dispatch/WorkItem.hpp"

namespace platform::dispatch {

class Group;

// A dispatch queue. Serial queues run one item at a time in submission order;
// concurrent queues run items side by side on the worker pool, except barrier
// items, which wait for everything before them and hold back everything after
// them. The main queue is serial and runs on the main loop.
class Queue : public std::enable_shared_from_this<Queue> {
public:
  enum class Kind { serial, concurrent };

  static std::shared_ptr<Queue> main();
  // The shared concurrent background queue.
  static std::shared_ptr<Queue> global();
  static std::shared_ptr<Queue> makeSerial(std::string label);
  static std::shared_ptr<Queue> makeConcurrent(std::string label);

  // The queue whose item is running on this thread, if any.
  static std::shared_ptr<Queue> current();
  static std::string currentLabel();

  virtual ~Queue() = default;

  const std::string& label() const { return label_; }
  Kind kind() const { return kind_; }
  bool isMain() const { return isMain_; }
  bool isCurrent() const;

  // Never runs the work inline, also on the main queue from the main thread.
  void async(std::function<void()> work);
  void async(std::shared_ptr<WorkItem> item);
  void async(Group& group, std::function<void()> work);
  void asyncBarrier(std::function<void()> work);
  void asyncAfter(Duration delay, std::function<void()> work);
  void asyncAfter(Duration delay, std::shared_ptr<WorkItem> item);
  void asyncAt(TimePoint deadline, std::shared_ptr<WorkItem> item);

  // Blocks until the work has run. The main queue runs it inline when called on
  // the main thread; a serial queue refuses a sync from its own items (a deadlock).
  void sync(const std::function<void()>& work);
  void syncBarrier(const std::function<void()>& work);

protected:
  Queue(std::string label, Kind kind, bool isMain);

  // Hands a ready item to whatever runs this queue's items.
  virtual void start(std::function<void()> step) = 0;
  void enqueue(std::shared_ptr<WorkItem> item, bool barrier);

private:
  friend class Scheduler;
  struct State;

  void pump();
  void finished();
  void runItem(const std::shared_ptr<WorkItem>& item);
  // A serial pool queue's next waiting item, if any, taken off under the lock.
  std::shared_ptr<WorkItem> takeNextInBatch();
  void syncImpl(const std::function<void()>& work, bool barrier);

  std::string label_;
  Kind kind_;
  bool isMain_;
  std::shared_ptr<State> state_;
};

}  // namespace platform::dispatch
