#pragma once

#include <optional>

namespace talvik {

// What the session's timers ask of the chat client: fetch the latest
// messages, repair the realtime channel, and whether that channel is up.
class SessionClient {
public:
  virtual ~SessionClient() = default;
  virtual void fetchLatestMessages() = 0;
  virtual void reconnectSocketIfNeeded() = 0;
  // Nothing when the client holds no realtime channel.
  virtual std::optional<bool> realtimeIsConnected() const = 0;
};

}  // namespace talvik
