#include "Talvik/client/OrderedMessageList.hpp"

#include <algorithm>

#include "Talvik/client/ServerCopy.hpp"

namespace talvik {
namespace {

bool matches(const ChatMessage& message, const std::string& id) {
  return message.persistentLocalId == id || message.id() == id;
}

}  // namespace

bool OrderedMessageList::holdsIdOf(const ChatMessage& message) const {
  return names_.holdsIdOrLocalId(message.id(), message.persistentLocalId);
}

std::optional<std::size_t> OrderedMessageList::firstMatching(const std::string& id) const {
  // A few holders are each found from their creation date; a name many
  // messages share (a replaced list may repeat one) is cheaper to walk to.
  constexpr std::size_t fewHolders = 4;
  std::vector<const ChatMessage*> holders;
  bool many = false;
  names_.forEachHolder(id, [&](const ChatMessage& holder) {
    if (std::find(holders.begin(), holders.end(), &holder) != holders.end()) return true;
    holders.push_back(&holder);
    many = holders.size() > fewHolders;
    return !many;
  });
  if (many) return walkToFirstMatching(id);
  std::optional<std::size_t> first;
  for (const auto* holder : holders) {
    auto place = messages_.indexOf(*holder);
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
  names_.add(*message);
  messages_.insert(index, std::move(message));
}

void OrderedMessageList::append(std::shared_ptr<ChatMessage> message) {
  names_.add(*message);
  messages_.push_back(std::move(message));
}

void OrderedMessageList::appendUserEcho(std::shared_ptr<ChatMessage> echo) {
  waitingEchoes_.push_back(echo);
  append(std::move(echo));
}

void OrderedMessageList::forgetWaitingEcho(const ChatMessage& message) {
  std::erase_if(waitingEchoes_, [&](const auto& echo) { return echo.get() == &message; });
}

void OrderedMessageList::stopWaiting(const std::string& localId) {
  std::erase_if(waitingEchoes_, [&](const auto& echo) { return echo->persistentLocalId == localId; });
}

std::size_t OrderedMessageList::replaceAt(std::size_t index, std::shared_ptr<ChatMessage> message) {
  forgetWaitingEcho(*messages_.at(index));
  names_.remove(*messages_.at(index));
  const auto merged = removeOthersWithId(message->id(), *message, index);
  names_.add(*message);
  messages_.replace(index, std::move(message));
  return merged;
}

std::optional<OrderedMessageList::Listed> OrderedMessageList::waitingEchoWithWordsOf(const ChatMessage& copy) const {
  for (const auto& waiting : waitingEchoes_) {
    // The words first: reading the id takes a lock and a copy.
    if (!hasWordsOfUserText(copy, *waiting) || waiting->id() != waiting->persistentLocalId) continue;
    if (auto index = messages_.indexOf(*waiting)) return Listed{waiting, *index};
  }
  return std::nullopt;
}

std::size_t OrderedMessageList::rename(std::size_t index, std::string newId) {
  auto held = messages_.at(index);
  const auto merged = removeOthersWithId(newId, *held, index);
  forgetWaitingEcho(*held);
  names_.remove(*held);
  held->setId(std::move(newId));
  names_.add(*held);
  return merged;
}

std::size_t OrderedMessageList::removeOthersWithId(const std::string& id, const ChatMessage& kept, std::size_t& index) {
  std::vector<const ChatMessage*> others;
  names_.forEachHolder(id, [&](const ChatMessage& holder) {
    if (&holder != &kept && holder.id() == id && std::find(others.begin(), others.end(), &holder) == others.end()) {
      others.push_back(&holder);
    }
    return true;
  });
  std::size_t removed = 0;
  for (const auto* other : others) {
    auto place = messages_.indexOf(*other);
    if (!place) continue;
    // Held while it leaves the list and the index.
    const auto leaving = messages_[*place];
    forgetWaitingEcho(*leaving);
    names_.remove(*leaving);
    messages_.erase(*place);
    if (*place < index) --index;
    ++removed;
  }
  return removed;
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
  names_.clear();
  names_.reserve(messages_.size());
  for (const auto& message : messages_) names_.add(*message);
  std::erase_if(waitingEchoes_, [this](const auto& echo) {
    return echo->id() != echo->persistentLocalId || !messages_.indexOf(*echo);
  });
}

}  // namespace talvik
