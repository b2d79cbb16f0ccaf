/*
 * Turns the host's two lifecycle calls into events on two process-wide subjects, which other code
 * observes through the publishers.
 */
#include "Talvik/client/AppLifecycle.hpp"
#include "platform/foundation/Immortal.hpp"

namespace talvik {

namespace {

const platform::reactive::PassthroughSubject<AppLifecycle::Event>& backgroundSubject() {
  // Created on first use; the language makes this initialisation happen once even when threads
  // race for it.
  static const platform::Immortal<platform::reactive::PassthroughSubject<AppLifecycle::Event>> subject;
  return *subject;
}

const platform::reactive::PassthroughSubject<AppLifecycle::Event>& foregroundSubject() {
  static const platform::Immortal<platform::reactive::PassthroughSubject<AppLifecycle::Event>> subject;
  return *subject;
}

}  // namespace

// A passthrough subject stores nothing, so whoever subscribes later does not receive this event.
void AppLifecycle::applicationDidEnterBackground() { backgroundSubject().send(Event{}); }
void AppLifecycle::applicationWillEnterForeground() { foregroundSubject().send(Event{}); }

platform::reactive::Publisher<AppLifecycle::Event> AppLifecycle::didEnterBackground() {
  return backgroundSubject().publisher();
}

platform::reactive::Publisher<AppLifecycle::Event> AppLifecycle::willEnterForeground() {
  return foregroundSubject().publisher();
}

}  // namespace talvik
