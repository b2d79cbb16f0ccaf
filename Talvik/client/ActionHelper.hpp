#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "Talvik/client/Action.hpp"
#include "Talvik/core/Queue.hpp"
#include "platform/dispatch/Group.hpp"
#include "platform/reactive/PassthroughSubject.hpp"

namespace talvik {

// Runs the client's small units of asynchronous work: at once, in arrival
// order through a pipeline, every n seconds, or when a subject reaches a value.
class ActionHelper : public std::enable_shared_from_this<ActionHelper>, public LoggableDefaults {
public:
  // The running runtime's helper.
  static std::shared_ptr<ActionHelper> shared();
  static std::shared_ptr<ActionHelper> make();

  // Creates an action and starts it by its rule (none: `enqueue`); answers its id.
  platform::UUID enqueue(Action::Work work, std::optional<std::string> tag = std::nullopt,
                         std::optional<ActionPerformEnum> perform = std::nullopt);
  // Starts a repeating or dynamic action; the caller keeps it alive.
  void run(const std::shared_ptr<Action>& action, const ActionPerformEnum& perform);
  void schedule(const std::shared_ptr<Action>& action, double every);
  // Removes the pipeline's entries with that id.
  void remove(const platform::UUID& id);
  // Runs one action on the action queue.
  void execute(const std::shared_ptr<Action>& action);

  bool isExecutingActions() const { return isExecutingActions_.load(); }
  const platform::reactive::PassthroughSubject<std::shared_ptr<Action>>& actionsUpdated() const {
    return actionsUpdated_;
  }
  const std::shared_ptr<Queue<std::shared_ptr<Action>>>& actionsPipeline() const { return actionsPipeline_; }

private:
  ActionHelper();
  void finish(const std::shared_ptr<Action>& action);
  void armGroupNotification();

  DispatchQueue actionQueue_;
  DispatchQueue serialQueue_;  // concurrent, used with barrier blocks only
  platform::dispatch::Group actionGroup_;
  std::shared_ptr<Queue<std::shared_ptr<Action>>> actionsPipeline_;
  platform::reactive::PassthroughSubject<std::shared_ptr<Action>> actionsUpdated_;
  std::atomic<bool> isExecutingActions_{false};
  std::unique_ptr<Watcher<std::shared_ptr<Action>>> watcher_;
};

}  // namespace talvik
