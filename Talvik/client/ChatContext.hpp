#pragma once

#include <functional>
#include <memory>

namespace platform {
class RunState;
}  // namespace platform

namespace talvik {

class Session;
class TalvikChatClient;

// What the runtime hands the screens it shows, so they never look the
// running chat up themselves: its session, and the client of its latest
// start (null before one, and once the runtime has ended), and the run's
// state, where the screens above keep what lives once per run (the web
// chat's coordinator). Weak: what the run keeps may hold a context.
struct ChatContext {
  std::shared_ptr<Session> session;
  std::function<std::shared_ptr<TalvikChatClient>()> client;
  std::weak_ptr<platform::RunState> run;
};

}  // namespace talvik
