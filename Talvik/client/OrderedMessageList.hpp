#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/client/MessageNameIndex.hpp"
#include "Talvik/client/MessageOperation.hpp"

namespace talvik {

// The session's message list with what keeps each operation's cost
// independent of the conversation's length: the ids and local ids held, each
// with the message holding it (the duplicate check and the lookup by id),
// while the list itself finds a place by creation date.
// Not thread-safe; the session owns it on the main queue.
//
// Ids of listed messages must change through rename(): a message renamed
// behind the list's back is found by its new id only after the next remove
// or assign, which re-index the whole list.
class OrderedMessageList {
public:
  const MessageList& messages() const { return messages_; }
  std::size_t size() const { return messages_.size(); }

  // A held message has the same id, or the same local id.
  bool holdsIdOf(const ChatMessage& message) const;
  // The first message whose id or local id equals `id`.
  std::optional<std::size_t> firstMatching(const std::string& id) const;
  // The first position whose message was created at or after `date`, else the end.
  std::size_t insertionIndex(Date date) const { return messages_.firstNotBefore(date); }

  void insert(std::size_t index, std::shared_ptr<ChatMessage> message);
  void append(std::shared_ptr<ChatMessage> message);
  // Appends the echo of a text the user sends here, which waits for its
  // server id until it is renamed.
  void appendUserEcho(std::shared_ptr<ChatMessage> echo);
  // The listed echoes that may still wait, oldest first; one renamed behind
  // the list's back is among them until the next remove or assign.
  const std::vector<std::shared_ptr<ChatMessage>>& waitingEchoes() const { return waitingEchoes_; }
  // The oldest echo still waiting for its server id that `copy` has the
  // words of, and where it is listed.
  struct Listed {
    std::shared_ptr<ChatMessage> message;
    std::size_t index = 0;
  };
  std::optional<Listed> waitingEchoWithWordsOf(const ChatMessage& copy) const;
  // The echo with this local id waits no more.
  void stopWaiting(const std::string& localId);
  // Puts `message` in the place of the one at `index`; another listed
  // message with its id goes, as for a rename. Answers how many went.
  std::size_t replaceAt(std::size_t index, std::shared_ptr<ChatMessage> message);
  // Gives the message at `index` the id `newId`. Another listed message
  // that already has that id is the same message: it goes, and the renamed
  // one keeps its place. Answers how many went.
  std::size_t rename(std::size_t index, std::string newId);
  // Removes every message matching `id`; answers how many went.
  std::size_t removeMatching(const std::string& id);
  void assign(MessageList messages);

private:
  // Rebuilds the index from the messages as they are now.
  void reindex();
  std::optional<std::size_t> walkToFirstMatching(const std::string& id) const;

  void forgetWaitingEcho(const ChatMessage& message);
  // Takes out the listed messages other than `kept` whose id is `id`;
  // answers how many went and moves `index`, the place of `kept`, along.
  std::size_t removeOthersWithId(const std::string& id, const ChatMessage& kept, std::size_t& index);

  MessageList messages_;
  MessageNameIndex names_;
  // Few: each is renamed once its send is answered.
  std::vector<std::shared_ptr<ChatMessage>> waitingEchoes_;
};

}  // namespace talvik
