/*
 * Keeps the message list, the index of its names and the entries of unanswered echoes in step
 * through each edit. A message leaves the index before its id changes, because its slots are found
 * by its current names. An echo starts under its local id, may take the id and time of a server
 * copy with its words, and stops waiting when rename() brings the answer. That answer can free a
 * copy matched wrongly, which is then listed again. Bulk removal and assignment rebuild the index
 * and drop stale entries.
 */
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
    // Counted once even if visited twice, so it does not use up two of the four places.
    if (std::find(holders.begin(), holders.end(), &holder) != holders.end()) return true;
    holders.push_back(&holder);
    // The fifth distinct holder ends the visit and sends the search to the walk.
    many = holders.size() > fewHolders;
    return !many;
  });
  if (many) return walkToFirstMatching(id);
  std::optional<std::size_t> first;
  for (const auto* holder : holders) {
    auto place = messages_.indexOf(*holder);
    // Without this holder's place the smallest index is not certain, so the walk decides.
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
  // Indexed first, as the move below leaves `message` null.
  names_.add(*message);
  messages_.insert(index, std::move(message));
}

void OrderedMessageList::append(std::shared_ptr<ChatMessage> message) {
  names_.add(*message);
  messages_.push_back(std::move(message));
}

void OrderedMessageList::appendUserEcho(std::shared_ptr<ChatMessage> echo) {
  unanswered_.push_back({echo, nullptr, {}, false, std::nullopt});
  append(std::move(echo));
}

std::size_t OrderedMessageList::insertFilesPlaceholder(std::shared_ptr<ChatMessage> files) {
  filesPlaceholders_.push_back(files->id());
  const auto index = placeFor(*files);
  insert(index, std::move(files));
  return index;
}

// As the session adds: a user message at the end, any other by its time.
std::size_t OrderedMessageList::placeFor(const ChatMessage& message) const {
  return message.isFromUser ? size() : insertionIndex(message.createdAsDate);
}

bool OrderedMessageList::isFilesPlaceholder(const std::string& id) const {
  return std::find(filesPlaceholders_.begin(), filesPlaceholders_.end(), id) != filesPlaceholders_.end();
}

std::size_t OrderedMessageList::replaceFilesPlaceholder(std::size_t index, std::shared_ptr<ChatMessage> message) {
  std::erase(filesPlaceholders_, message->id());
  // A copy of the pointer, so the message outlives its removal from the list.
  const auto placeholder = messages_.at(index);
  names_.remove(*placeholder);
  messages_.erase(index);
  // Worked out after the erase, so the freed position is not counted: in a list of five, a user
  // message goes to 4, not 5.
  const auto place = placeFor(*message);
  insert(place, std::move(message));
  return place;
}

OrderedMessageList::Unanswered::iterator OrderedMessageList::unansweredEchoOf(const ChatMessage& message) {
  return std::find_if(unanswered_.begin(), unanswered_.end(),
                      [&](const UnansweredEcho& unanswered) { return unanswered.echo.get() == &message; });
}

void OrderedMessageList::forgetUnansweredEcho(const ChatMessage& message) {
  std::erase_if(unanswered_, [&](const UnansweredEcho& unanswered) { return unanswered.echo.get() == &message; });
}

OrderedMessageList::Unanswered::const_iterator OrderedMessageList::freeEchoWithWordsOf(const ChatMessage& copy) const {
  return std::find_if(unanswered_.begin(), unanswered_.end(), [&](const UnansweredEcho& unanswered) {
    // The words first: reading the id takes a lock and a copy.
    return unanswered.mayTake(copy) && hasWordsOfUserText(copy, *unanswered.echo) &&
           unanswered.echo->id() == unanswered.echo->persistentLocalId;
  });
}

// A failed echo's copy was stored before the failure; whatever the server
// sent since was stored no earlier, or came late. A user message stamped
// after the newest of it is another message with the same words (a pressed
// quick reply's label), though one that comes before anything else from the
// server cannot be told from the copy.
bool OrderedMessageList::UnansweredEcho::mayTake(const ChatMessage& candidate) const {
  if (copy) return false;
  return !failed || !heardUntil || candidate.createdAsDate <= *heardUntil;
}

bool OrderedMessageList::hasFreeEchoWithWordsOf(const ChatMessage& copy) const {
  return freeEchoWithWordsOf(copy) != unanswered_.end();
}

std::optional<OrderedMessageList::Listed> OrderedMessageList::meetFreeEcho(const std::shared_ptr<ChatMessage>& copy) {
  auto found = freeEchoWithWordsOf(*copy);
  if (found == unanswered_.end()) return std::nullopt;
  // The search is const and yields a const iterator; its distance from the start gives the entry
  // to change.
  auto& unanswered = unanswered_[static_cast<std::size_t>(found - unanswered_.begin())];
  auto index = messages_.indexOf(*unanswered.echo);
  if (!index) return std::nullopt;
  unanswered.copy = copy;
  // Saved before the copy's time overwrites it, for giveUpCopiesWithId() to restore.
  unanswered.ownCreated = unanswered.echo->created();
  renameListed(*index, copy->id());
  unanswered.echo->setCreated(copy->created());
  // Looked up again, because the rename may have removed an earlier message with the same id and
  // moved the echo up.
  return Listed{unanswered.echo, *messages_.indexOf(*unanswered.echo)};
}

void OrderedMessageList::echoFailed(const std::string& localId) {
  for (auto& unanswered : unanswered_) {
    // `heardUntil` stays empty here, so a copy of any date is accepted until the server is next
    // heard from.
    if (unanswered.echo->persistentLocalId == localId) unanswered.failed = true;
  }
}

void OrderedMessageList::heardFromServer(Date stamp) {
  for (auto& unanswered : unanswered_) {
    // The limit only rises: after stamps 10 and then 7 it stays 10, so a copy dated 10 may still
    // be taken and one dated 12 may not.
    if (unanswered.failed) unanswered.heardUntil = std::max(unanswered.heardUntil.value_or(stamp), stamp);
  }
}

std::size_t OrderedMessageList::replaceAt(std::size_t index, std::shared_ptr<ChatMessage> message) {
  const auto replaced = messages_.at(index);
  // The same message with other content still waits for its answer.
  if (auto unanswered = unansweredEchoOf(*replaced); unanswered != unanswered_.end()) {
    if (message->persistentLocalId == replaced->persistentLocalId) {
      unanswered->echo = message;
    } else {
      unanswered_.erase(unanswered);
    }
  }
  // Out of the index before the search for others with the new id. If the replaced message has
  // that id too, it would otherwise be removed from the list, and its place with it.
  names_.remove(*replaced);
  const auto merged = removeOthersWithId(message->id(), *message, index);
  names_.add(*message);
  messages_.replace(index, std::move(message));
  return merged;
}

OrderedMessageList::Renamed OrderedMessageList::rename(std::size_t index, std::string newId) {
  Renamed renamed;
  const auto held = messages_.at(index);
  // Keeps the copy alive after the entry holding it is erased. For example, an echo that took copy
  // S1 is answered with S2: the echo becomes S2 and S1 is listed again.
  std::shared_ptr<ChatMessage> givenUp;
  if (auto unanswered = unansweredEchoOf(*held); unanswered != unanswered_.end()) {
    // The answer decides what a match by words only supposed.
    if (unanswered->copy && unanswered->copy->id() != newId) givenUp = unanswered->copy;
    unanswered_.erase(unanswered);
    // Must precede the rename, which would otherwise remove the other echo as a duplicate of the
    // new id.
    giveUpCopiesWithId(newId, *held);
  }
  renamed.merged = renameListed(index, std::move(newId));
  // Must follow the rename: until then the echo bears the copy's id, and relist() would take the
  // copy for listed and return.
  if (givenUp) relist(givenUp, renamed);
  return renamed;
}

void OrderedMessageList::giveUpCopiesWithId(const std::string& id, const ChatMessage& kept) {
  for (auto& unanswered : unanswered_) {
    if (!unanswered.copy || unanswered.echo.get() == &kept || unanswered.copy->id() != id) continue;
    // With no copy and its local id back, the echo is free to take another copy later.
    unanswered.copy.reset();
    if (auto index = messages_.indexOf(*unanswered.echo)) renameListed(*index, unanswered.echo->persistentLocalId);
    unanswered.echo->setCreated(unanswered.ownCreated);
  }
}

void OrderedMessageList::relist(const std::shared_ptr<ChatMessage>& message, Renamed& renamed) {
  if (holdsIdOf(*message)) return;
  if (auto met = meetFreeEcho(message)) {
    renamed.relistedAs = met->message;
    // Carries the copy that was given up, although the object in the list at that index is the
    // other echo.
    renamed.relisted = Listed{message, met->index};
    return;
  }
  const auto index = insertionIndex(message->createdAsDate);
  insert(index, message);
  renamed.relisted = Listed{message, index};
}

std::size_t OrderedMessageList::renameListed(std::size_t index, std::string newId) {
  auto held = messages_.at(index);
  const auto merged = removeOthersWithId(newId, *held, index);
  // The old slots can be found only under the old id, so they go before it changes.
  names_.remove(*held);
  held->setId(std::move(newId));
  names_.add(*held);
  return merged;
}

std::size_t OrderedMessageList::removeOthersWithId(const std::string& id, const ChatMessage& kept, std::size_t& index) {
  std::vector<const ChatMessage*> others;
  // Gathers first and removes afterwards, since a removal shifts slots under the visit. A holder
  // that matches by its local id alone stays.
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
    // Otherwise the entry would go on offering an echo that is no longer listed to later copies.
    forgetUnansweredEcho(*leaving);
    names_.remove(*leaving);
    messages_.erase(*place);
    // With the kept message at 5, removing position 2 moves it to 4, while removing 7 leaves it at
    // 5.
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
  // Runs even when nothing matched, so the index also picks up ids changed outside rename().
  reindex();
  return removed;
}

void OrderedMessageList::assign(MessageList messages) {
  messages_ = std::move(messages);
  reindex();
}

void OrderedMessageList::reindex() {
  names_.clear();
  // Room for one name a message; those whose local id differs take a second slot, and the index
  // may still grow.
  names_.reserve(messages_.size());
  for (const auto& message : messages_) names_.add(*message);
  // A placeholder's id is kept while a listed message bears it as either of its names.
  std::erase_if(filesPlaceholders_, [this](const std::string& id) { return !names_.holdsIdOrLocalId(id, id); });
  // An echo renamed behind the list's back, or no longer listed, waits no more.
  std::erase_if(unanswered_, [this](const UnansweredEcho& unanswered) {
    const auto id = unanswered.echo->id();
    // An echo rightly bears its local id, or the id of the copy it took.
    const bool ownNames = id == unanswered.echo->persistentLocalId || (unanswered.copy && id == unanswered.copy->id());
    return !ownNames || !messages_.indexOf(*unanswered.echo);
  });
}

}  // namespace talvik
