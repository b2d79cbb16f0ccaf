#pragma once

#include "platform/foundation/RunState.hpp"

namespace talvik::testing {

// Ends the library's run while it is made and again when it ends, so nothing
// an earlier test set (host settings, kept values, registrations, themes)
// reaches the test. Lower suites renew the run's state directly; suites that
// link the client pass TalvikRuntime::shutdown, which renews it last. Make it
// before anything that sets state for the test (first base or member).
class FreshRunState {
public:
  using End = void (*)();
  explicit FreshRunState(End end = platform::RunState::renew) : end_(end) { end_(); }
  ~FreshRunState() { end_(); }
  FreshRunState(const FreshRunState&) = delete;
  FreshRunState& operator=(const FreshRunState&) = delete;

private:
  const End end_;
};

}  // namespace talvik::testing
