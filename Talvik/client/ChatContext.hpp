#pragma once

#include <functional>
#include <memory>

namespace talvik {

class Session;
class TalvikChatClient;

// What the runtime hands the screens it shows, so they never look the
// running chat up themselves: its session, and the client of its latest
// start (null before one, and once the runtime has ended).
struct ChatContext {
  std::shared_ptr<Session> session;
  std::function<std::shared_ptr<TalvikChatClient>()> client;
};

}  // namespace talvik
