#include "Talvik/client/OrderedMessageList.hpp"

#include <algorithm>

namespace talvik {
namespace {

bool matches(const ChatMessage& message, const std::string& id) {
  return message.persistentLocalId == id || message.id() == id;
}

}  // namespace

bool OrderedMessageList::holdsIdOf(const ChatMessage& message) const {
  return ids_.contains(message.id()) || localIds_.contains(message.persistentLocalId);
}

std::optional<std::size_t> OrderedMessageList::firstMatching(const std::string& id) const {
  // A name held once leads straight to its message; a name several messages
  // share (a replaced list may repeat one) needs the walk to tell the first.
  std::vector<const ChatMessage*> holders;
  for (const Index* index : {&ids_, &localIds_}) {
    auto found = index->find(id);
    if (found == index->end()) continue;
    if (found->second.count != 1 || !found->second.only) return walkToFirstMatching(id);
    if (std::find(holders.begin(), holders.end(), found->second.only) == holders.end()) {
      holders.push_back(found->second.only);
    }
  }
  std::optional<std::size_t> first;
  for (const auto* holder : holders) {
    auto place = matches(*holder, id) ? messages_.indexOf(*holder) : std::nullopt;
    if (!place) return walkToFirstMatching(id);
    first = std::min(first.value_or(*place), *place);
  }
  return first;
}

std::optional<std::size_t> OrderedMessageList::walkToFirstMatching(const std::string& id) const {
  std::size_t index = 0;
  for (const auto& message : messages_) {
    if (matches(*message, id)) return index;
    ++index;
  }
  return std::nullopt;
}

void OrderedMessageList::insert(std::size_t index, std::shared_ptr<ChatMessage> message) {
  count(*message, +1);
  messages_.insert(index, std::move(message));
}

void OrderedMessageList::append(std::shared_ptr<ChatMessage> message) {
  count(*message, +1);
  messages_.push_back(std::move(message));
}

void OrderedMessageList::replaceAt(std::size_t index, std::shared_ptr<ChatMessage> message) {
  count(*messages_.at(index), -1);
  count(*message, +1);
  messages_.replace(index, std::move(message));
}

void OrderedMessageList::rename(std::size_t index, std::string newId) {
  auto& message = *messages_.at(index);
  adjust(ids_, message.id(), message, -1);
  adjust(ids_, newId, message, +1);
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
  ids_.clear();
  localIds_.clear();
  for (const auto& message : messages_) count(*message, +1);
}

void OrderedMessageList::count(const ChatMessage& message, int delta) {
  adjust(ids_, message.id(), message, delta);
  adjust(localIds_, message.persistentLocalId, message, delta);
}

void OrderedMessageList::adjust(Index& index, const std::string& name, const ChatMessage& message, int delta) {
  if (delta > 0) {
    auto& holders = index[name];
    // A second holder leaves no single message to point at.
    holders.only = ++holders.count == 1 ? &message : nullptr;
    return;
  }
  auto found = index.find(name);
  if (found == index.end()) return;
  if (--found->second.count == 0) {
    index.erase(found);
  } else if (found->second.only == &message) {
    found->second.only = nullptr;
  }
}

}  // namespace talvik
