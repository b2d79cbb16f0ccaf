#include "Talvik/client/ChatEventHandler.hpp"

#include <unordered_map>

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/model/conversation/Attachment.hpp"
#include "Talvik/model/conversation/ChatMessageDTO.hpp"
#include "Talvik/model/conversation/ReceivedAttachmentDTO.hpp"
#include "Talvik/model/conversation/TakeoverDTO.hpp"
#include "platform/coding/Decoder.hpp"
#include "platform/dispatch/Queue.hpp"

namespace talvik {

namespace {

void log(const std::string& line, LogType type = LogType::debug) { LogHelper::log<ChatEventHandler>({line}, type); }
void logDefault(const std::string& line) { log(line, LogType::default_); }

// Decodes an event's data; nothing when it does not fit.
template <class Decode>
auto decodeEventData(const PusherSocket::ChannelData& data, Decode decode)
    -> std::optional<decltype(decode(std::declval<const platform::coding::Decoder&>()))> {
  try {
    return decode(platform::coding::Decoder(data.json()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

HandoverState handoverStateFor(const TakeoverDTO& takeover) {
  if (takeover.takenOver == true) return HandoverState::started;
  if (takeover.hasRequestedTakeover == true) return HandoverState::requested;
  if (takeover.takenOver == false) return HandoverState::ended;
  return HandoverState::none;
}

}  // namespace

// Channel events ------------------------------------------------------------------

void ChatEventHandler::handleChannelEvent(const PusherSocket::ChannelEvent& event) {
  log("➡️ Event: " + event.event);
  if (event.event == "message") {
    if (event.data) handleMessageEventData(*event.data);
  } else if (event.event == "message-attachments-updated") {
    if (event.data) handleAttachmentsUpdatedEvent(*event.data);
  } else if (event.event == "pusher_internal:subscription_succeeded") {
    log("Subscribed to Pusher events");
  } else if (event.event == "takeover") {
    if (event.data) handleTakeoverEvent(*event.data);
  } else {
    log("Unhandled event: " + event.event);
  }
}

void ChatEventHandler::handleMessageEventData(const PusherSocket::ChannelData& data) {
  auto dto =
      decodeEventData(data, [](const platform::coding::Decoder& decoder) { return ChatMessageDTO::decode(decoder); });
  if (!dto || !*dto) {
    log("Failed to decode chat message", LogType::error);
    return;
  }
  log("Message event handled with data " + (*dto)->description());
  auto message = ChatMessageDTO::toChatMessage(std::move(*dto));
  noteServerTime(*message);
  session_->enqueue(MessageOperation::add(std::move(message)));
}

void ChatEventHandler::handleAttachmentsUpdatedEvent(const PusherSocket::ChannelData& data) {
  auto dto = decodeEventData(
      data, [](const platform::coding::Decoder& decoder) { return ReceivedAttachmentDTO::decode(decoder); });
  if (!dto) {
    log("Failed to decode attachment data", LogType::error);
    return;
  }
  log("Message event handled with data " + dto->description());
  if (dto->attachments.empty()) return;
  // One message for all the files: each of them would carry the same id.
  std::vector<Attachment> files;
  for (const auto& record : dto->attachments) files.push_back(Attachment::from(record));
  session_->enqueue(
      MessageOperation::attachmentsUpdated(Attachment::makeChatMessage(std::move(files), dto->chatMessageId)));
}

void ChatEventHandler::handleTakeoverEvent(const PusherSocket::ChannelData& data) {
  auto dto =
      decodeEventData(data, [](const platform::coding::Decoder& decoder) { return TakeoverDTO::decode(decoder); });
  if (!dto) {
    log("Failed to decode handover event", LogType::error);
    return;
  }
  log("Message event handled with data " + dto->description());
  state().handoverState.send(HandoverStatus{handoverStateFor(*dto), *dto});
  state().supportsAttachments.send(dto->supportsAttachments.value_or(false));
}

// Latest messages --------------------------------------------------------------------

void ChatEventHandler::noteServerTime(const ChatMessage& message) {
  std::lock_guard lock(mutex_);
  if (newestServerTime_ && newestServerTime_->date >= message.createdAsDate) return;
  newestServerTime_ = ServerTime{message.created(), message.createdAsDate};
}

void ChatEventHandler::watchTheChannel() {
  channelWatch_ = state().connectedToPusher.publisher().sink([weak = weak_from_this()](const bool& up) {
    if (auto self = weak.lock()) self->channelChanged(up);
  });
}

void ChatEventHandler::channelChanged(bool up) {
  std::lock_guard lock(mutex_);
  if (channelUp_ && !up) {
    // A gap still open started earlier: nothing since then was fetched yet.
    if (!gap_) gap_ = Gap{newestServerTime_};
    ++gapGeneration_;
  }
  channelUp_ = up;
}

ChatEventHandler::Since ChatEventHandler::since() const {
  std::lock_guard lock(mutex_);
  if (!gap_) return {newestServerTime_, std::nullopt, std::nullopt};
  // Asked while the channel is still down, an answer says nothing of what
  // is written after it and before the channel is back.
  return {gap_->start, gapGeneration_, channelUp_ ? std::optional(gapGeneration_) : std::nullopt};
}

std::string ChatEventHandler::sinceText(const Since& since) const {
  if (since.time) return since.time->text;
  auto start = state().sessionStartDate().value_or(std::chrono::system_clock::now());
  return string(start, DateStringFormat::utcTimestamp, DateTimeZone::utc);
}

std::optional<ChatEventHandler::ServerTime> ChatEventHandler::newestIn(const LatestMessageDTO& answer) {
  std::optional<ServerTime> newest;
  for (const auto& dto : answer.chatMessages) {
    if (dto && (!newest || newest->date < dto->createdAsDate)) newest = ServerTime{dto->created, dto->createdAsDate};
  }
  return newest;
}

void ChatEventHandler::gapFetched(std::uint64_t gap, const std::optional<ServerTime>& newest) {
  if (!newest) return;
  // The backend tells times apart only to the second, and a message written
  // after the answer within its newest one's second is still to come: the
  // next fetch asks from the second before.
  const Date before = std::chrono::floor<std::chrono::seconds>(newest->date) - std::chrono::seconds(1);
  std::lock_guard lock(mutex_);
  if (!gap_ || gapGeneration_ != gap) return;
  if (!gap_->start || gap_->start->date < before) {
    gap_->start = ServerTime{string(before, DateStringFormat::utcTimestamp, DateTimeZone::utc), before};
  }
}

void ChatEventHandler::gapCovered(std::uint64_t gap) {
  std::lock_guard lock(mutex_);
  if (gap_ && gapGeneration_ == gap) gap_.reset();
}

void ChatEventHandler::fetchLatestMessages() {
  const auto asked = since();
  const auto askedText = sinceText(asked);
  log("Last message date: " + askedText);
  std::weak_ptr<ChatEventHandler> weak = weak_from_this();
  auto conversation = state().chatToken();
  // Merged on the main queue, where the list it checks is changed. An answer
  // that outlived its conversation (ended or restarted meanwhile) is dropped,
  // so none of its messages reach the next one.
  ChatAPI::fetchLatestMessages(askedText).whenFulfilledTaking(
      platform::dispatch::Queue::main(), [weak, conversation, asked](LatestMessageDTO answer) {
        auto self = weak.lock();
        if (!self) return;
        if (self->state().chatToken() != conversation) {
          log("Dropped latest messages of an ended conversation");
          return;
        }
        const auto newest = ChatEventHandler::newestIn(answer);
        self->mergeLatestMessages(std::move(answer));
        // While the channel stays down every fetch would otherwise ask again
        // from where the outage began.
        if (asked.fromGap) self->gapFetched(*asked.fromGap, newest);
        if (asked.closesGap) self->gapCovered(*asked.closesGap);
      });
}

// One copy of the list for a whole answer, with the first held message of
// every id at hand: an answer's messages are checked without a walk through
// the conversation each. Messages renamed through it are found under their
// new id.
SessionState& ChatEventHandler::state() const { return *session_->sharedState(); }

class ChatEventHandler::HeldMessages {
public:
  explicit HeldMessages(std::shared_ptr<Session> session) : session_(std::move(session)), list_(session_->messages()) {}

  const MessageList& list() const { return list_; }

  std::shared_ptr<ChatMessage> firstWithId(const std::string& id) {
    if (!indexed_) index();
    auto found = firstById_.find(id);
    return found == firstById_.end() ? nullptr : found->second;
  }

  void rename(const std::shared_ptr<ChatMessage>& message, const std::string& newId) {
    session_->renameMessage(message, newId);
    indexed_ = false;
  }

private:
  void index() {
    firstById_.clear();
    for (const auto& message : list_) firstById_.emplace(message->id(), message);
    indexed_ = true;
  }

  const std::shared_ptr<Session> session_;
  MessageList list_;
  std::unordered_map<std::string, std::shared_ptr<ChatMessage>> firstById_;
  bool indexed_ = false;
};

void ChatEventHandler::mergeLatestMessages(const LatestMessageDTO& answer) { mergeAnswer(answer); }

void ChatEventHandler::mergeLatestMessages(LatestMessageDTO&& answer) { mergeAnswer(answer); }

template <class Answer>
void ChatEventHandler::mergeAnswer(Answer& answer) {
  if (answer.supportsAttachments) state().supportsAttachments.send(*answer.supportsAttachments);
  // Submitted adds are applied later, so the list stays as it is while the answer is checked.
  HeldMessages held(session_);
  for (auto& dto : answer.chatMessages) {
    if (!dto) continue;
    // Moves the record out of an answer handed over; a const answer's is copied.
    auto message = ChatMessageDTO::toChatMessage(std::move(dto), answer.attachments);
    noteServerTime(*message);
    if (message->replyToId() && message->replyToMessage()) {
      logDefault("Message " + message->id() + " is a reply to message " + *message->replyToId() + ": '" +
                 *message->replyToMessage() + "'");
    }
    if (isQueued(*message) || isDuplicate(message, held)) {
      // A listed message may lack what this one brings: its text, when only
      // its files had come, or its files' news.
      if (!message->attachments.empty() || session_->holdsOnlyFilesOf(message->id())) {
        session_->enqueue(MessageOperation::add(message));
      } else {
        logDefault("Skipped duplicate message: " + message->id());
      }
    } else {
      session_->enqueue(MessageOperation::add(message));
    }
  }
}

bool ChatEventHandler::isQueued(const ChatMessage& message) const {
  // A session that is behind still holds the answer's messages in its queue;
  // adding them again would only make it fall further behind.
  if (session_->isQueued(message.id())) return true;
  auto localId = mappedLocalId(message.id());
  return localId && session_->isQueued(*localId);
}

bool ChatEventHandler::isDuplicate(const std::shared_ptr<ChatMessage>& message) {
  HeldMessages held(session_);
  return isDuplicate(message, held);
}

bool ChatEventHandler::isDuplicate(const std::shared_ptr<ChatMessage>& message, HeldMessages& held) {
  auto newId = message->id();
  if (auto existing = held.firstWithId(newId)) {
    logDefault("Duplicate detected by ID match: " + newId);
    if (existing->isFromUser != message->isFromUser && !message->isFromUser) {
      logDefault("Updating local user message to server version: " + newId);
      existing->setCreated(message->created());
    }
    return true;
  }
  if (auto localId = mappedLocalId(newId)) {
    for (const auto& existing : held.list()) {
      if (existing->id() != *localId && existing->persistentLocalId != *localId) continue;
      logDefault("Duplicate detected by ID mapping: " + newId + " mapped to " + *localId);
      held.rename(existing, newId);
      existing->setCreated(message->created());
      return true;
    }
  }
  // The copy of a text written here that has no server id yet, its send
  // unanswered or failed: its add gives the oldest such echo the copy's id,
  // however long ago the echo was stamped, as on the channel. Any other user
  // message with the same words is another message: a text that has its
  // server id is known by it, and so is every message from the server.
  if (session_->hasFreeEchoWithWordsOf(*message)) return false;
  if (message->replyToId() && message->text == message->replyToMessage()) {
    if (held.firstWithId(*message->replyToId())) {
      logDefault("Duplicate detected via reply_to_id: " + *message->replyToId());
      return true;
    }
  }
  return false;
}

std::optional<std::string> ChatEventHandler::mappedLocalId(const std::string& serverId) const {
  std::lock_guard lock(mutex_);
  auto found = messageIdMappings_.find(serverId);
  if (found == messageIdMappings_.end()) return std::nullopt;
  return found->second;
}

void ChatEventHandler::setMessageIdMapping(const std::string& serverId, const std::string& localId) {
  std::lock_guard lock(mutex_);
  messageIdMappings_[serverId] = localId;
}

std::shared_ptr<ChatEventHandler> ChatEventHandler::make(std::shared_ptr<Session> session) {
  auto handler = std::make_shared<ChatEventHandler>(std::move(session));
  handler->forgetChatWithTheList();
  handler->watchTheChannel();
  return handler;
}

void ChatEventHandler::forgetChatWithTheList() {
  listCleared_ =
      session_->chatGeneration().publisher().dropFirst().sink([weak = weak_from_this()](const std::uint64_t&) {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->mutex_);
        self->messageIdMappings_.clear();
        self->newestServerTime_.reset();
        self->gap_ = Gap{};
        ++self->gapGeneration_;
      });
}

}  // namespace talvik
