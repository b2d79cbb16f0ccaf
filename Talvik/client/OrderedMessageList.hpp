#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Talvik/client/MessageOperation.hpp"

namespace talvik {

// The session's message list with what makes adding cheap on long
// conversations: counts of the ids and local ids held (the duplicate check)
// and the running maximum of the creation dates (the placement search).
// Not thread-safe; the session owns it on the main queue.
//
// Ids of listed messages must change through rename(): a message renamed
// behind the list's back stays indexed under its old id until the next
// update, updateId or remove, which re-index the whole list.
class OrderedMessageList {
public:
  const MessageList& messages() const { return messages_; }
  std::size_t size() const { return messages_.size(); }

  // A held message has the same id, or the same local id.
  bool holdsIdOf(const ChatMessage& message) const;
  // The first message whose id or local id equals `id`.
  std::optional<std::size_t> firstMatching(const std::string& id) const;
  // The first position whose message was created at or after `date`, else the end.
  std::size_t insertionIndex(Date date) const;

  void insert(std::size_t index, std::shared_ptr<ChatMessage> message);
  void append(std::shared_ptr<ChatMessage> message);
  void replaceAt(std::size_t index, std::shared_ptr<ChatMessage> message);
  void rename(std::size_t index, std::string newId);
  // Removes every message matching `id`; answers how many went.
  std::size_t removeMatching(const std::string& id);
  void assign(MessageList messages);
  // Rebuilds the indexes from the messages as they are now.
  void reindex();

private:
  void count(const ChatMessage& message, int delta);

  MessageList messages_;
  std::vector<Date> runningMaxDate_;  // runningMaxDate_[i] = latest creation among 0...i
  std::unordered_map<std::string, std::size_t> idCounts_;
  std::unordered_map<std::string, std::size_t> localIdCounts_;
};

}  // namespace talvik
