/*
 * Records when the application goes to the background and, on its return, chooses between a check
 * of the realtime socket and a full rebuild. Both events arrive on the main queue, and the stored
 * time is guarded by the mutex because it can also be read from outside.
 */
#include "Talvik/client/AppStateObserver.hpp"

#include "Talvik/client/AppLifecycle.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/MainQueueStep.hpp"
#include "Talvik/core/Resolver.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Queue.hpp"

namespace talvik {

namespace {

void log(const std::string& line) { LogHelper::log<AppStateObserver>({line}, LogType::default_); }

}  // namespace

std::shared_ptr<AppStateObserver> AppStateObserver::make() {
  auto observer = std::make_shared<AppStateObserver>();
  // The observer owns both subscriptions, so their callbacks must not own the observer.
  std::weak_ptr<AppStateObserver> weak = observer;
  auto main = platform::dispatch::Queue::main();
  observer->foregroundObserver_ =
      AppLifecycle::willEnterForeground().receiveOn(main).sink([weak](const AppLifecycle::Event&) {
        if (auto self = weak.lock()) self->willEnterForeground();
      });
  observer->backgroundObserver_ =
      AppLifecycle::didEnterBackground().receiveOn(main).sink([weak](const AppLifecycle::Event&) {
        if (auto self = weak.lock()) self->didEnterBackground();
      });
  return observer;
}

std::optional<platform::dispatch::TimePoint> AppStateObserver::lastBackgroundDate() const {
  std::lock_guard lock(mutex_);
  return lastBackgroundDate_;
}

void AppStateObserver::didEnterBackground() {
  log("App did enter background");
  std::lock_guard lock(mutex_);
  lastBackgroundDate_ = platform::dispatch::Clock::now();
}

void AppStateObserver::willEnterForeground() {
  log("App did enter foreground");
  auto client = Resolver::shared().resolve<std::shared_ptr<AppStateClient>>();
  if (!client) return;
  // The getter takes and releases the mutex itself, so the client is called without the lock.
  auto since = lastBackgroundDate();
  auto away = since ? std::chrono::duration<double>(platform::dispatch::Clock::now() - *since).count() : 0.0;
  // No recorded time counts as a short absence. Exactly 30 s away still only checks the socket; 31
  // s disconnects it and asks for the reconnect 0.5 s later.
  if (!since || away <= reconnectionThreshold) {
    client->reconnectSocketIfNeeded();
    return;
  }
  log("Background duration exceeded threshold, forcing complete reconnection");
  client->disconnectSocket();
  onMainWhileAlive(client, reconnectionDelay, [](AppStateClient& later) { later.reconnectSocketIfNeeded(); });
}

}  // namespace talvik
