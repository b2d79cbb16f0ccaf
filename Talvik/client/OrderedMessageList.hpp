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
  // server id until its send is answered.
  void appendUserEcho(std::shared_ptr<ChatMessage> echo);

  // Lists, in its place, the files of an attachments event that
  // came before the message they belong to, under that message's id.
  std::size_t insertFilesPlaceholder(std::shared_ptr<ChatMessage> files);
  bool isFilesPlaceholder(const std::string& id) const;
  // Puts `message` in place of the files listed under its id, in its own
  // place (a user message at the end, any other by time); answers that place.
  std::size_t replaceFilesPlaceholder(std::size_t index, std::shared_ptr<ChatMessage> message);

  struct Listed {
    std::shared_ptr<ChatMessage> message;
    std::size_t index = 0;
  };
  // Whether an echo without its server id, waiting or failed, that has taken
  // no copy yet has the words of `copy`, a user message from the server.
  bool hasFreeEchoWithWordsOf(const ChatMessage& copy) const;
  // The oldest such echo takes `copy` for its own: its id and time, until
  // the echo's answer says otherwise. Answers the echo and its place.
  std::optional<Listed> meetFreeEcho(const std::shared_ptr<ChatMessage>& copy);
  // The send of the echo with this local id failed: no answer will name
  // its id, and a copy with its words may still come.
  void echoFailed(const std::string& localId);
  // A message or answer from the server, stamped `stamp`, came after some
  // sends failed: their copies, if stored, were stamped no later.
  void heardFromServer(Date stamp);

  // Puts `message` in the place of the one at `index`; another listed
  // message with its id goes, as for a rename. Answers how many went.
  std::size_t replaceAt(std::size_t index, std::shared_ptr<ChatMessage> message);
  // What a rename changed besides the renamed message.
  struct Renamed {
    // Other listed messages that had the new id: the same message, gone.
    std::size_t merged = 0;
    // A message an echo had taken by its words, listed again: as its own,
    // or as the copy of another echo with its words.
    std::optional<Listed> relisted;
    std::shared_ptr<ChatMessage> relistedAs;  // that other echo; none: its own
  };
  // Gives the message at `index` the id `newId`. Another listed message
  // that already has that id is the same message: it goes, and the renamed
  // one keeps its place. A rename of an echo without its server id is the
  // answer to its send: an echo that took the message of that id by its
  // words gives it up, and one this echo took by its words is listed again.
  Renamed rename(std::size_t index, std::string newId);
  // Removes every message matching `id`; answers how many went.
  std::size_t removeMatching(const std::string& id);
  void assign(MessageList messages);

private:
  // A text the user sent here whose send has not been answered with its
  // server id: waiting for the answer, or failed.
  struct UnansweredEcho {
    std::shared_ptr<ChatMessage> echo;
    // A user message from the server with its words, taken for its copy
    // until an answer says otherwise.
    std::shared_ptr<ChatMessage> copy;
    std::string ownCreated;  // the echo's time before it took the copy
    bool failed = false;
    // Failed: the newest server stamp heard of since. The backend stores in
    // order, so a user message stamped later was stored after the failure.
    std::optional<Date> heardUntil;
    bool mayTake(const ChatMessage& copy) const;
  };
  using Unanswered = std::vector<UnansweredEcho>;

  std::size_t placeFor(const ChatMessage& message) const;
  // Rebuilds the index from the messages as they are now.
  void reindex();
  std::optional<std::size_t> walkToFirstMatching(const std::string& id) const;

  Unanswered::iterator unansweredEchoOf(const ChatMessage& message);
  Unanswered::const_iterator freeEchoWithWordsOf(const ChatMessage& copy) const;
  void forgetUnansweredEcho(const ChatMessage& message);
  // Echoes other than `kept` that took the message with id `id` by their
  // words give it up: their own id and time come back.
  void giveUpCopiesWithId(const std::string& id, const ChatMessage& kept);
  // Lists a message an echo gave up: another echo with its words takes it,
  // or it goes in its place by time.
  void relist(const std::shared_ptr<ChatMessage>& message, Renamed& renamed);
  // Renames in place, keeping the index true; merges others with the new id.
  std::size_t renameListed(std::size_t index, std::string newId);
  // Takes out the listed messages other than `kept` whose id is `id`;
  // answers how many went and moves `index`, the place of `kept`, along.
  std::size_t removeOthersWithId(const std::string& id, const ChatMessage& kept, std::size_t& index);

  MessageList messages_;
  MessageNameIndex names_;
  // Few, oldest first: each goes once its send is answered, or with its
  // echo; a failed one stays while its echo is listed.
  Unanswered unanswered_;
  // Ids of files listed before their message came; few, each goes as it comes.
  std::vector<std::string> filesPlaceholders_;
};

}  // namespace talvik
