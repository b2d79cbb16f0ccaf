/*
 * Starts units of work by their rule and tracks whether started ones are still unfinished.
 * Pipeline entries, immediate starts and subject matches all meet in execute, which runs them on
 * the serial action queue and pairs each group entry with a finish. Repeating actions go through
 * schedule instead and call the action directly, outside the group and the flag. Queued blocks and
 * callbacks hold the helper weakly, so waiting work does not keep it alive.
 */
#include "Talvik/client/ActionHelper.hpp"

#include "Talvik/client/CurrentRun.hpp"
#include "Talvik/core/LogHelper.hpp"

namespace talvik {

std::shared_ptr<ActionHelper> ActionHelper::shared() { return currentRun::actionHelper(); }

std::shared_ptr<ActionHelper> ActionHelper::make() {
  auto helper = std::shared_ptr<ActionHelper>(new ActionHelper());
  std::weak_ptr<ActionHelper> weak = helper;
  // The helper owns the watcher and so this callback; a strong capture would be a cycle that never
  // frees the helper.
  helper->watcher_ = std::make_unique<Watcher<std::shared_ptr<Action>>>(helper->actionsPipeline_,
                                                                        [weak](std::shared_ptr<Action> action) {
                                                                          if (auto self = weak.lock())
                                                                            self->execute(action);
                                                                        });
  // Must follow the creation of the shared_ptr: inside the constructor weak_from_this is still
  // empty.
  helper->armGroupNotification();
  return helper;
}

ActionHelper::ActionHelper()
    : actionQueue_(platform::dispatch::Queue::makeSerial("talvik.actionQueue")),
      serialQueue_(platform::dispatch::Queue::makeConcurrent("talvik.serialQueue")),
      actionsPipeline_(Queue<std::shared_ptr<Action>>::make()) {}

platform::UUID ActionHelper::enqueue(Action::Work work, std::optional<std::string> tag,
                                     std::optional<ActionPerformEnum> perform) {
  LogHelper::log<ActionHelper>({"enqueuing action: " + tag.value_or("")});
  auto action =
      std::make_shared<Action>(std::move(work), std::move(tag), perform.value_or(ActionPerformEnum::enqueue()));
  std::weak_ptr<ActionHelper> weak = shared_from_this();
  std::visit(
      [&](const auto& rule) {
        using Rule = std::decay_t<decltype(rule)>;
        if constexpr (std::is_same_v<Rule, ActionPerformEnum::Enqueue>) {
          actionsPipeline_->enqueue(action);
        } else if constexpr (std::is_same_v<Rule, ActionPerformEnum::Now>) {
          // Skips the pipeline, not the action queue: the work still waits for blocks already
          // queued there. The block holds the action strongly, so it lives until its turn.
          serialQueue_->asyncBarrier([weak, action] {
            if (auto self = weak.lock()) self->execute(action);
          });
        } else {
          run(action, action->perform);
        }
      },
      action->perform.rule);
  // Sent for every rule and after the start was requested, so the action may already be running
  // when subscribers hear of it.
  actionsUpdated_.send(action);
  return action->id;
}

// Acts on the rule passed in, not on the action's own. Now and Enqueue match no branch here and
// start nothing.
void ActionHelper::run(const std::shared_ptr<Action>& action, const ActionPerformEnum& perform) {
  std::weak_ptr<ActionHelper> weak = shared_from_this();
  // Matches start through the barrier queue, like every other direct start.
  auto startOnBarrier = [this, weak](const std::shared_ptr<Action>& target) {
    std::weak_ptr<Action> weakTarget = target;
    serialQueue_->asyncBarrier([weak, weakTarget] {
      auto self = weak.lock();
      auto strongTarget = weakTarget.lock();
      if (self && strongTarget) self->execute(strongTarget);
    });
  };
  std::visit(
      [&](const auto& rule) {
        using Rule = std::decay_t<decltype(rule)>;
        if constexpr (std::is_same_v<Rule, ActionPerformEnum::Every>) {
          std::weak_ptr<Action> weakAction = action;
          double seconds = rule.seconds;
          serialQueue_->asyncBarrier([weak, weakAction, seconds] {
            auto self = weak.lock();
            auto target = weakAction.lock();
            if (self && target) self->schedule(target, seconds);
          });
        } else if constexpr (std::is_same_v<Rule, ActionPerformEnum::DynamicBool> ||
                             std::is_same_v<Rule, ActionPerformEnum::DynamicInt> ||
                             std::is_same_v<Rule, ActionPerformEnum::DynamicString>) {
          std::weak_ptr<Action> weakAction = action;
          auto match = rule.value.bond.matchValue;
          using Value = std::decay_t<decltype(match)>;
          // The action holds this subscription, hence the weak capture. A subject that already
          // holds the match value starts the action on subscribing. With a match value of 3, the
          // values 1, 3, 3 ask for two starts unless a run finishes in between and cancels the
          // observer.
          action->setObserver(rule.value.bond.publisher.sink([weakAction, match, startOnBarrier](const Value& value) {
            if (!(value == match)) return;
            if (auto target = weakAction.lock()) startOnBarrier(target);
          }));
        }
      },
      perform.rule);
}

// Uses the action's own queue when it has one, otherwise the shared action queue.
void ActionHelper::schedule(const std::shared_ptr<Action>& action, double every) {
  auto queue = action->queue ? action->queue : actionQueue_;
  std::weak_ptr<ActionHelper> weakHelper = shared_from_this();
  std::weak_ptr<Action> weakAction = action;
  // The action keeps the timer that keeps this closure, so it is captured weakly; a tick after
  // either object is gone does nothing.
  auto fire = [weakHelper, weakAction, handlerQueue = actionQueue_] {
    auto helper = weakHelper.lock();
    auto target = weakAction.lock();
    if (!helper || !target) return;
    // The outcome is ignored, so a rejected run does not stop the timer.
    if (auto promise = target->execute()) {
      promise->whenFulfilled(handlerQueue, [](const Void&) {});
      promise->whenRejected(handlerQueue, [](const Error&) {});
    }
  };
  // The first run is due at once, then one every interval.
  queue->async(fire);
  action->setTimer(platform::dispatch::Timer::repeating(every, fire, queue));
}

// An id the pipeline does not hold changes nothing and logs nothing.
void ActionHelper::remove(const platform::UUID& id) {
  auto removed = actionsPipeline_->remove([&](const std::shared_ptr<Action>& action) { return action->id == id; });
  for (const auto& action : removed) {
    action->cancelTimer();
    action->cancelObserver();
    LogHelper::log<ActionHelper>({"Removed action with id: " + id.uuidString()});
  }
}

void ActionHelper::execute(const std::shared_ptr<Action>& action) {
  isExecutingActions_.store(true);
  // Entered before arming, so that the notification waits for this action too.
  actionGroup_.enter();
  armGroupNotification();
  std::weak_ptr<ActionHelper> weak = shared_from_this();
  actionQueue_->async([weak, action, actionQueue = actionQueue_] {
    auto self = weak.lock();
    if (!self) return;
    auto promise = action->execute();
    if (!promise) {
      // A null promise means the work is already done. finish signals the semaphore first, so the
      // wait below returns at once; the other way round the queue would block on itself.
      self->finish(action);
      if (action->semaphore) action->semaphore->wait();
      return;
    }
    // An action holding a semaphore blocks the action queue until it is
    // finished, so its finish cannot wait for that queue.
    auto handlerQueue = action->semaphore ? promisesQueue() : actionQueue;
    promise->whenFulfilled(handlerQueue, [weak, action](const Void&) {
      if (auto helper = weak.lock()) helper->finish(action);
    });
    promise->whenRejected(handlerQueue, [weak, action](const Error&) {
      if (auto helper = weak.lock()) helper->finish(action);
    });
    // Keeps the serial queue occupied until finish signals. Without a semaphore the queue moves on
    // once the work has returned its promise, so several actions can be unsettled together.
    if (action->semaphore) action->semaphore->wait();
  });
}

// The entry is removed before the group is left, because the drain notification looks at whether
// the pipeline is empty.
void ActionHelper::finish(const std::shared_ptr<Action>& action) {
  remove(action->id);
  actionGroup_.leave();
  if (action->semaphore) action->semaphore->signal();
  // remove cancels only what it found in the pipeline; an action started by a subject match is not
  // put there, so its observer ends here.
  action->cancelObserver();
}

// Armed again with every start, so the flag falls back once the group drains.
void ActionHelper::armGroupNotification() {
  std::weak_ptr<ActionHelper> weak = weak_from_this();
  actionGroup_.notify(platform::dispatch::Queue::main(), [weak] {
    auto self = weak.lock();
    // While entries still wait, the flag stays true and the notification armed by the next start
    // decides again.
    if (self && self->actionsPipeline_->isEmpty()) self->isExecutingActions_.store(false);
  });
}

}  // namespace talvik
