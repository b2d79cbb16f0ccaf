#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Talvik/api/PusherSocket.hpp"
#include "Talvik/core/Loggable.hpp"
#include "Talvik/model/conversation/ChatMessage.hpp"
#include "Talvik/model/conversation/LatestMessageDTO.hpp"
#include "platform/reactive/AnyCancellable.hpp"

namespace talvik {

class Session;
class SessionState;

// Brings what the backend reports about the conversation into the session:
// the realtime channel's events, handed over as they come, and the answers of
// the latest-messages fetch, merged with the duplicate rules: by id, by the
// id a sent text was answered with, a text written here that has no server
// id yet meeting its copy, and a reply that repeats what it replies to.
class ChatEventHandler : public std::enable_shared_from_this<ChatEventHandler>, public LoggableDefaults {
public:
  // What it brings in goes to `session`'s list and chat-wide state.
  static std::shared_ptr<ChatEventHandler> make(std::shared_ptr<Session> session);
  explicit ChatEventHandler(std::shared_ptr<Session> session) : session_(std::move(session)) {}

  void handleChannelEvent(const PusherSocket::ChannelEvent& event);

  // Asks for the messages since the newest time the server gave this chat,
  // on the channel or in an answer, and merges the answer on the main queue,
  // unless its conversation ended meanwhile. Until an answer asked with the
  // channel up has been merged it asks from the chat's start, and after the
  // channel was lost from the time in force then, until an answer asked with
  // the channel back has been merged; an answer asked meanwhile moves that
  // start up to what it brought.
  void fetchLatestMessages();
  // Main queue: the list it checks is changed there. An answer handed over
  // gives its records' strings to the messages instead of copies.
  void mergeLatestMessages(const LatestMessageDTO& answer);
  void mergeLatestMessages(LatestMessageDTO&& answer);
  // Whether the list holds the message already. The user's copy of a text
  // whose echo has no server id yet (its send unanswered, or failed) and has
  // taken no copy is not held yet: its add gives that echo the copy's id.
  bool isDuplicate(const std::shared_ptr<ChatMessage>& message);
  // The session's list as one answer is merged into it.
  class HeldMessages;
  bool isDuplicate(const std::shared_ptr<ChatMessage>& message, HeldMessages& held);

  // Server message id → the local id of the message the user sent.
  std::optional<std::string> mappedLocalId(const std::string& serverId) const;
  void setMessageIdMapping(const std::string& serverId, const std::string& localId);

private:
  // The mappings go in the main queue's turn that empties the list for the
  // next chat, whose server ids may name other messages: a mapping set
  // before that turn is forgotten with the list, one set after it finds no
  // echo to map (see the presenter's delivery). The server's newest time
  // goes with them: the next chat asks from its own start.
  void forgetChatWithTheList();

  // A server message's creation, as the server wrote it and as a date.
  struct ServerTime {
    std::string text;
    Date date;
  };
  // Keeps the message's time when it is the newest the server has given.
  void noteServerTime(const ChatMessage& message);

  // Follows the realtime channel: its loss opens a gap that only a fetch
  // asked while it is back can close.
  void watchTheChannel();
  void channelChanged(bool up);
  // The time a fetch asks from, the gap it was asked from and the gap it
  // closes once merged, if any.
  struct Since {
    std::optional<ServerTime> time;
    std::optional<std::uint64_t> fromGap;
    std::optional<std::uint64_t> closesGap;
  };
  Since since() const;
  std::string sinceText(const Since& since) const;
  static std::optional<ServerTime> newestIn(const LatestMessageDTO& answer);
  // An answer asked from the gap's start covers it up to its newest message's
  // second.
  void gapFetched(std::uint64_t gap, const std::optional<ServerTime>& newest);
  void gapCovered(std::uint64_t gap);

  // An add of the message, or a rename to its id, waits in the session's queue.
  bool isQueued(const ChatMessage& message) const;
  // `Answer` is a LatestMessageDTO to take the records of, or a const one.
  template <class Answer>
  void mergeAnswer(Answer& answer);
  void handleMessageEventData(const PusherSocket::ChannelData& data);
  void handleAttachmentsUpdatedEvent(const PusherSocket::ChannelData& data);
  void handleTakeoverEvent(const PusherSocket::ChannelData& data);

  SessionState& state() const;

  const std::shared_ptr<Session> session_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> messageIdMappings_;
  // Never a time the user's own send set: what was written while the channel
  // was down may be older than that.
  std::optional<ServerTime> newestServerTime_;
  // What was written while the channel was down may be older than a live
  // message that came before the catch-up fetch: until that fetch is merged,
  // fetches ask from the time in force when the channel was lost (none: the
  // chat's start), moved on by each answer asked from it (to the second
  // before its newest message). A chat opens with one, since what was written
  // before its channel was first subscribed (the greeting) is missed the same
  // way. Every loss or new chat renews the generation, so an answer asked
  // before it closes nothing.
  struct Gap {
    std::optional<ServerTime> start;
  };
  std::optional<Gap> gap_ = Gap{};
  std::uint64_t gapGeneration_ = 0;
  bool channelUp_ = false;
  platform::reactive::AnyCancellable listCleared_;
  platform::reactive::AnyCancellable channelWatch_;
};

}  // namespace talvik
