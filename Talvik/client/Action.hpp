#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Talvik/client/ActionPerformEnum.hpp"
#include "Talvik/core/Loggable.hpp"
#include "Talvik/core/Promise.hpp"
#include "platform/dispatch/Semaphore.hpp"
#include "platform/dispatch/Timer.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/reactive/AnyCancellable.hpp"

namespace talvik {

// One unit of asynchronous work for the action queue. Equal by id alone.
// Destroying it stops its timer and its subscription.
class Action : public LoggableDefaults {
public:
  // The work; it may hand back a promise that settles when it is done.
  using Work = std::function<std::optional<Promise<>>()>;

  Action(Work action, std::optional<std::string> tag, ActionPerformEnum perform);

  const platform::UUID id;
  const Work action;
  DispatchQueue queue;  // where the work runs; none: inline
  const std::optional<std::string> tag;
  const ActionPerformEnum perform;
  std::function<void()> completion;  // called when the work's promise settles
  std::shared_ptr<platform::dispatch::Semaphore> semaphore;

  // Runs the work once.
  std::optional<Promise<>> execute();

  // Set and cleared from the queues that start and finish the action.
  void setObserver(platform::reactive::AnyCancellable observer);
  void cancelObserver();
  void setTimer(std::shared_ptr<platform::dispatch::Timer> timer);
  void cancelTimer();

  friend bool operator==(const Action& a, const Action& b) { return a.id == b.id; }

private:
  std::mutex mutex_;
  platform::reactive::AnyCancellable observer_;
  std::shared_ptr<platform::dispatch::Timer> timer_;
};

}  // namespace talvik
