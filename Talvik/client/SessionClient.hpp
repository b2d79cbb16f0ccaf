#pragma once

#include <optional>
#include <string>

namespace talvik {

// What the session's timers and presenter ask of the chat client: fetch the
// latest messages, repair the realtime channel, whether that channel is up,
// and to remember which local message a server id answers.
class SessionClient {
public:
  virtual ~SessionClient() = default;
  virtual void fetchLatestMessages() = 0;
  virtual void reconnectSocketIfNeeded() = 0;
  // Nothing when the client holds no realtime channel.
  virtual std::optional<bool> realtimeIsConnected() const = 0;
  virtual void setMessageIdMapping(const std::string& serverId, const std::string& localId) = 0;
};

}  // namespace talvik
