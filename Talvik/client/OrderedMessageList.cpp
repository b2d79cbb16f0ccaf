#include "Talvik/client/OrderedMessageList.hpp"

#include <algorithm>

namespace talvik {
namespace {

bool matches(const ChatMessage& message, const std::string& id) {
  return message.persistentLocalId == id || message.id() == id;
}

void adjust(std::unordered_map<std::string, std::size_t>& counts, const std::string& key, int delta) {
  if (delta > 0) {
    ++counts[key];
    return;
  }
  auto found = counts.find(key);
  if (found == counts.end()) return;
  if (--found->second == 0) counts.erase(found);
}

}  // namespace

bool OrderedMessageList::holdsIdOf(const ChatMessage& message) const {
  return idCounts_.contains(message.id()) || localIdCounts_.contains(message.persistentLocalId);
}

std::optional<std::size_t> OrderedMessageList::firstMatching(const std::string& id) const {
  std::size_t index = 0;
  for (const auto& message : messages_) {
    if (matches(*message, id)) return index;
    ++index;
  }
  return std::nullopt;
}

std::size_t OrderedMessageList::insertionIndex(Date date) const {
  // The running maximum first reaches `date` exactly at the first message
  // created at or after it, and it never decreases, so it can be bisected.
  auto found = std::lower_bound(runningMaxDate_.begin(), runningMaxDate_.end(), date);
  return static_cast<std::size_t>(found - runningMaxDate_.begin());
}

void OrderedMessageList::insert(std::size_t index, std::shared_ptr<ChatMessage> message) {
  index = std::min(index, messages_.size());
  // Everything before `index` is older than the message and everything from
  // `index` on already has a maximum at least as late, so the maximum at the
  // new position is the message's own date and the rest stays as it is.
  // That holds only for the position insertionIndex() gives; anything else
  // gets a full rebuild.
  bool isSearchedPosition = insertionIndex(message->createdAsDate) == index;
  count(*message, +1);
  auto date = message->createdAsDate;
  messages_.insert(index, std::move(message));
  if (isSearchedPosition) {
    runningMaxDate_.insert(runningMaxDate_.begin() + static_cast<std::ptrdiff_t>(index), date);
  } else {
    reindex();
  }
}

void OrderedMessageList::append(std::shared_ptr<ChatMessage> message) {
  count(*message, +1);
  auto date = message->createdAsDate;
  runningMaxDate_.push_back(runningMaxDate_.empty() ? date : std::max(runningMaxDate_.back(), date));
  messages_.push_back(std::move(message));
}

void OrderedMessageList::replaceAt(std::size_t index, std::shared_ptr<ChatMessage> message) {
  messages_.replace(index, std::move(message));
  reindex();
}

void OrderedMessageList::rename(std::size_t index, std::string newId) {
  auto& message = *messages_.at(index);
  adjust(idCounts_, message.id(), -1);
  adjust(idCounts_, newId, +1);
  message.setId(std::move(newId));
}

std::size_t OrderedMessageList::removeMatching(const std::string& id) {
  MessageList kept;
  for (const auto& message : messages_) {
    if (!matches(*message, id)) kept.push_back(message);
  }
  auto removed = messages_.size() - kept.size();
  messages_ = std::move(kept);
  reindex();
  return removed;
}

void OrderedMessageList::assign(MessageList messages) {
  messages_ = std::move(messages);
  reindex();
}

void OrderedMessageList::reindex() {
  idCounts_.clear();
  localIdCounts_.clear();
  runningMaxDate_.clear();
  runningMaxDate_.reserve(messages_.size());
  for (const auto& message : messages_) {
    count(*message, +1);
    auto date = message->createdAsDate;
    runningMaxDate_.push_back(runningMaxDate_.empty() ? date : std::max(runningMaxDate_.back(), date));
  }
}

void OrderedMessageList::count(const ChatMessage& message, int delta) {
  adjust(idCounts_, message.id(), delta);
  adjust(localIdCounts_, message.persistentLocalId, delta);
}

}  // namespace talvik
