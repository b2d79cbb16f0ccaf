#pragma once

#include <memory>
#include <optional>
#include <string>

namespace talvik {

class TalvikChatClientDelegate;

// What the session's timers and presenter ask of the chat client: fetch the
// latest messages, repair the realtime channel, whether that channel is up,
// to remember which local message a server id answers, and whom to tell
// about the user's button taps.
class SessionClient {
public:
  virtual ~SessionClient() = default;
  virtual void fetchLatestMessages() = 0;
  virtual void reconnectSocketIfNeeded() = 0;
  // Nothing when the client holds no realtime channel.
  virtual std::optional<bool> realtimeIsConnected() const = 0;
  virtual void setMessageIdMapping(const std::string& serverId, const std::string& localId) = 0;
  // The host's delegate; null when none.
  virtual std::shared_ptr<TalvikChatClientDelegate> hostDelegate() const { return nullptr; }
};

}  // namespace talvik
