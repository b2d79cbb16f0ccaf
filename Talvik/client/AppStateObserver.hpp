#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "Talvik/core/Loggable.hpp"
#include "platform/dispatch/Time.hpp"
#include "platform/reactive/AnyCancellable.hpp"

namespace talvik {

// What the observer asks of the chat client, which registers itself in the
// locator under this interface.
class AppStateClient {
public:
  virtual ~AppStateClient() = default;
  virtual void reconnectSocketIfNeeded() = 0;
  // Drops the realtime channel, so that the next check opens a new one.
  virtual void disconnectSocket() = 0;
};

// Follows the application between background and foreground; after a long
// absence it rebuilds the realtime channel, otherwise it only checks it.
class AppStateObserver : public std::enable_shared_from_this<AppStateObserver>, public LoggableDefaults {
public:
  static constexpr double reconnectionThreshold = 30.0;  // seconds in the background
  static constexpr double reconnectionDelay = 0.5;       // seconds after the disconnect

  // Registers the two observations; they end with the observer.
  static std::shared_ptr<AppStateObserver> make();

  std::optional<platform::dispatch::TimePoint> lastBackgroundDate() const;

  void didEnterBackground();
  void willEnterForeground();

  AppStateObserver() = default;

private:
  platform::reactive::AnyCancellable foregroundObserver_;
  platform::reactive::AnyCancellable backgroundObserver_;
  mutable std::mutex mutex_;
  std::optional<platform::dispatch::TimePoint> lastBackgroundDate_;
};

}  // namespace talvik
