// Realtime channel events, the "latest" answers with their duplicate rules,
// the repair of the realtime channel and push notifications.
#include "Talvik/client/TalvikChatClient.hpp"

#include <cmath>
#include <unordered_map>

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/client/AppStateObserver.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/core/KeychainService.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/Utils.hpp"
#include "Talvik/model/conversation/Attachment.hpp"
#include "Talvik/model/conversation/ChatMessageDTO.hpp"
#include "Talvik/model/conversation/ReceivedAttachmentDTO.hpp"
#include "Talvik/model/conversation/TakeoverDTO.hpp"
#include "Talvik/model/conversation/TalvikNotificationModel.hpp"
#include "platform/coding/Decoder.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/foundation/Console.hpp"

namespace talvik {

namespace {

// The limit is exclusive: copies 29.9 seconds apart can still match, while a gap of exactly 30
// cannot.
constexpr double userEchoWindow = 30.0;        // seconds between a user message and its server copy
constexpr double handoverRefetchDelay = 2.0;   // seconds
constexpr double reconnectFollowTime = 10.0;   // seconds the reconnect is followed
constexpr double handoverReconnectDelay = 0.3; // seconds between disconnect and reconnect

void log(const std::string& line, LogType type = LogType::debug) { LogHelper::log<TalvikChatClient>({line}, type); }
void logDefault(const std::string& line) { log(line, LogType::default_); }

// Decodes an event's data; nothing when it does not fit.
template <class Decode>
auto decodeEventData(const PusherSocket::ChannelData& data, Decode decode)
    -> std::optional<decltype(decode(std::declval<const platform::coding::Decoder&>()))> {
  // Both reading the JSON and decoding it sit inside the try, so a malformed event yields an empty
  // result instead of throwing into the channel's event delivery.
  try {
    return decode(platform::coding::Decoder(data.json()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The order of the tests decides mixed answers. A running takeover wins over a request, and a
// request wins over takenOver being false: takenOver false with hasRequestedTakeover true gives
// requested, not ended. The last line is reached only when takenOver holds neither value and
// nothing was requested.
HandoverState handoverStateFor(const TakeoverDTO& takeover) {
  if (takeover.takenOver == true) return HandoverState::started;
  if (takeover.hasRequestedTakeover == true) return HandoverState::requested;
  if (takeover.takenOver == false) return HandoverState::ended;
  return HandoverState::none;
}

// A waiting request counts as a handover just like a running one; ended and none do not. The
// answer is a snapshot, so callers that act later work with the state as it was when they asked.
bool isInHandover() {
  auto state = Session::handoverState().value().state;
  return state == HandoverState::requested || state == HandoverState::started;
}

}  // namespace

// Channel events ------------------------------------------------------------------

void TalvikChatClient::handleChannelEvent(const PusherSocket::ChannelEvent& event) {
  // Routes an event by its name to the handler that decodes it. An event of a handled kind that
  // carries no data is passed over, and an unknown name is only logged, so new kinds of event do
  // no harm here.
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

void TalvikChatClient::handleMessageEventData(const PusherSocket::ChannelData& data) {
  auto dto = decodeEventData(data, [](const platform::coding::Decoder& decoder) { return ChatMessageDTO::decode(decoder); });
  // Two levels can be empty: the outer one when decoding threw, the inner one when the decoder
  // returned without a message. Both must be checked before the double dereference below.
  if (!dto || !*dto) {
    log("Failed to decode chat message", LogType::error);
    return;
  }
  log("Message event handled with data " + (*dto)->description());
  // Live messages are queued directly, without the isDuplicate test that mergeLatestMessages runs
  // on fetched ones.
  Session::submit(MessageOperation::add((*dto)->toChatMessage()));
}

void TalvikChatClient::handleAttachmentsUpdatedEvent(const PusherSocket::ChannelData& data) {
  auto dto = decodeEventData(data, [](const platform::coding::Decoder& decoder) {
    return ReceivedAttachmentDTO::decode(decoder);
  });
  if (!dto) {
    log("Failed to decode attachment data", LogType::error);
    return;
  }
  log("Message event handled with data " + dto->description());
  // Each attachment becomes a message of its own, built with the id of the chat message it belongs
  // to. Two attachments therefore queue two adds, and an empty list queues none.
  for (const auto& record : dto->attachments) {
    Session::submit(MessageOperation::add(Attachment::from(record).makeChatMessage(dto->chatMessageId)));
  }
}

void TalvikChatClient::handleTakeoverEvent(const PusherSocket::ChannelData& data) {
  auto dto = decodeEventData(data, [](const platform::coding::Decoder& decoder) { return TakeoverDTO::decode(decoder); });
  if (!dto) {
    log("Failed to decode handover event", LogType::error);
    return;
  }
  log("Message event handled with data " + dto->description());
  Session::handoverState().send(HandoverStatus{handoverStateFor(*dto), *dto});
  // A takeover event without this field switches attachments off, whereas mergeLatestMessages
  // leaves the current value alone when its answer lacks the field.
  Session::supportsAttachments().send(dto->supportsAttachments.value_or(false));
}

// Latest messages --------------------------------------------------------------------

void TalvikChatClient::fetchLatestMessages() {
  auto messages = Session::shared()->messages();
  std::string since;
  // With no message to start from, the session's start in UTC is used, or the present moment when
  // no start date is known.
  if (!messages.empty()) {
    since = messages.back()->created();
  } else {
    auto start = Session::sessionStartDate().value_or(std::chrono::system_clock::now());
    since = string(start, DateStringFormat::utcTimestamp, DateTimeZone::utc);
  }
  log("Last message date: " + since);
  // The request holds the client weakly, so a pending answer does not keep a replaced client
  // alive.
  std::weak_ptr<TalvikChatClient> weak = shared_from_this();
  auto conversation = Session::chatToken();
  // Merged on the main queue, where the list it checks is changed. An answer
  // that outlived its conversation (ended or restarted meanwhile) is dropped,
  // so none of its messages reach the next one.
  ChatAPI::fetchLatestMessages(since).whenFulfilled(
      platform::dispatch::Queue::main(), [weak, conversation](const LatestMessageDTO& answer) {
        auto self = weak.lock();
        if (!self) return;
        if (Session::chatToken() != conversation) {
          log("Dropped latest messages of an ended conversation");
          return;
        }
        self->mergeLatestMessages(answer);
      });
}

// One copy of the list for a whole answer, with the first held message of
// every id at hand: an answer's messages are checked without a walk through
// the conversation each. Messages renamed through it are found under their
// new id.
class TalvikChatClient::HeldMessages {
public:
  explicit HeldMessages(MessageList messages) : list_(std::move(messages)) {}

  const MessageList& list() const { return list_; }

  std::shared_ptr<ChatMessage> firstWithId(const std::string& id) {
    // The index is built on the first lookup and again after a rename, so an answer that causes no
    // rename walks the list for it just once.
    if (!indexed_) index();
    auto found = firstById_.find(id);
    return found == firstById_.end() ? nullptr : found->second;
  }

  void rename(const std::shared_ptr<ChatMessage>& message, const std::string& newId) {
    Session::shared()->renameMessage(message, newId);
    // The map still has the message under its old id, so it is marked stale and rebuilt at the
    // next lookup.
    indexed_ = false;
  }

private:
  void index() {
    firstById_.clear();
    // emplace leaves an existing entry in place, so when several held messages share an id the
    // earliest in the list is the one found.
    for (const auto& message : list_) firstById_.emplace(message->id(), message);
    indexed_ = true;
  }

  MessageList list_;
  std::unordered_map<std::string, std::shared_ptr<ChatMessage>> firstById_;
  bool indexed_ = false;
};

// Applies a "latest" answer: updates the attachment switch if the answer mentions it, then queues
// the messages that isDuplicate does not recognise. Messages are compared with the list as it
// stood at the start, not with others from the same answer.
void TalvikChatClient::mergeLatestMessages(const LatestMessageDTO& answer) {
  if (answer.supportsAttachments) Session::supportsAttachments().send(*answer.supportsAttachments);
  // Submitted adds are applied later, so the list stays as it is while the answer is checked.
  HeldMessages held(Session::shared()->messages());
  for (const auto& dto : answer.chatMessages) {
    if (!dto) continue;
    auto message = dto->toChatMessage(answer.attachments);
    if (message->replyToId && message->replyToMessage) {
      logDefault("Message " + message->id() + " is a reply to message " + *message->replyToId + ": '" +
                 *message->replyToMessage + "'");
    }
    if (isDuplicate(message, held)) {
      logDefault("Skipped duplicate message: " + message->id());
    } else {
      Session::submit(MessageOperation::add(message));
    }
  }
}

// Takes a fresh copy of the list for a single message. A loop over many messages should share one
// HeldMessages through the other overload, as mergeLatestMessages does.
bool TalvikChatClient::isDuplicate(const std::shared_ptr<ChatMessage>& message) {
  HeldMessages held(Session::shared()->messages());
  return isDuplicate(message, held);
}

// Runs from the surest test to the loosest: same id, mapped local id, same user text within the
// time window, then a reply that repeats its original. It is not a pure query: on a match it may
// give the held message the server's id and time. True means the incoming message must not be
// added.
bool TalvikChatClient::isDuplicate(const std::shared_ptr<ChatMessage>& message, HeldMessages& held) {
  auto newId = message->id();
  if (auto existing = held.firstWithId(newId)) {
    logDefault("Duplicate detected by ID match: " + newId);
    // The condition holds in one case only: the held message is marked as the user's and the
    // incoming one is not. Just the timestamp is taken over then; the held message stays in place.
    if (existing->isFromUser != message->isFromUser && !message->isFromUser) {
      logDefault("Updating local user message to server version: " + newId);
      existing->setCreated(message->created());
    }
    return true;
  }
  // Covers a message that was sent from here under a local id. If the server's "81" is mapped to
  // "a", the held message "a" is renamed to "81", and a later copy already matches by id above.
  // When a mapping exists but no held message fits it, the remaining tests still run.
  if (auto localId = mappedLocalId(newId)) {
    for (const auto& existing : held.list()) {
      // The local id may sit in either field, so a message is passed over only when neither
      // matches.
      if (existing->id() != *localId && existing->persistentLocalId != *localId) continue;
      logDefault("Duplicate detected by ID mapping: " + newId + " mapped to " + *localId);
      held.rename(existing, newId);
      existing->setCreated(message->created());
      return true;
    }
  }
  // Catches the server's copy of a user message when no id links the two. Sender and text must
  // agree and the times must be close: 10:00:00 and 10:00:12 match, 10:00:00 and 10:00:30 do not.
  if (message->sender == ChatMessageSender::user) {
    for (const auto& existing : held.list()) {
      if (existing->sender != ChatMessageSender::user || !existing->isFromUser || existing->text != message->text) continue;
      auto apart = std::chrono::duration<double>(message->createdAsDate - existing->createdAsDate).count();
      // The absolute value lets the server's time lie on either side of the local one.
      if (std::fabs(apart) >= userEchoWindow) continue;
      logDefault("Duplicate user message detected by content and timestamp: " + message->text.value_or(""));
      // Only a later incoming copy passes on its id and time. With the held message at 10:00:05
      // and the incoming one at 10:00:03, the message is still a duplicate but the held one stays
      // unchanged.
      if (message->createdAsDate > existing->createdAsDate) {
        held.rename(existing, newId);
        existing->setCreated(message->created());
      }
      return true;
    }
  }
  // A reply whose text equals the message it replies to adds nothing, provided that original is
  // held. If the original is not in the list, the reply is kept, since its text would otherwise be
  // lost.
  if (message->replyToId && message->text == message->replyToMessage) {
    if (held.firstWithId(*message->replyToId)) {
      logDefault("Duplicate detected via reply_to_id: " + *message->replyToId);
      return true;
    }
  }
  return false;
}

// Repairing the realtime channel ---------------------------------------------------------

std::optional<bool> TalvikChatClient::realtimeIsConnected() const {
  // Three answers are possible: empty when there is no channel at all, true when channel and
  // socket service both report a connection, false otherwise. Without a service the channel's flag
  // decides alone.
  auto socket = pusherSocket();
  if (!socket) return std::nullopt;
  // The channel's own flag lags behind a dropped connection; the socket
  // service knows at once.
  auto service = socket->socket();
  return socket->isConnected() && (!service || service->isConnected());
}

// Schedules a second fetch two seconds after the first, to pick up handover messages the first one
// came too early for. The flag is passed in because callers read it before reconnecting, and the
// state may have changed since.
void TalvikChatClient::fetchAgainLaterIfInHandover(bool inHandover) {
  if (!inHandover) return;
  std::weak_ptr<TalvikChatClient> weak = shared_from_this();
  platform::dispatch::Queue::main()->asyncAfter(platform::dispatch::seconds(handoverRefetchDelay), [weak] {
    if (auto self = weak.lock()) self->fetchLatestMessages();
  });
}

// Takes one of three paths. Without a socket it opens a new one, if the session has a connection
// and a token; with a working socket it fetches only during a handover; with a broken one it
// reconnects and fetches once the connection is established. Fetching after a reconnect fills the
// gap left while no events could arrive.
void TalvikChatClient::reconnectSocketIfNeeded() {
  logDefault("Attempting to reconnect socket if needed...");
  auto inHandover = isInHandover();
  auto socket = pusherSocket();
  std::weak_ptr<TalvikChatClient> weak = shared_from_this();
  if (!socket) {
    if (!Session::hasConnection().value()) {
      logDefault("Session is not connected to Talvik. No reconnection needed.");
      return;
    }
    logDefault("Session is connected to Talvik but socket doesn't exist. Setting up new socket...");
    auto token = Session::chatToken();
    if (!token) {
      logDefault("No token available for socket reconnection.");
      return;
    }
    logDefault("Setting up new socket with token...");
    connectSocket(*token)
        .whenFulfilled(platform::dispatch::Queue::main(),
                       [weak, inHandover](const Void&) {
                         auto self = weak.lock();
                         if (!self) return;
                         logDefault("New socket connection established. Fetching latest messages...");
                         self->fetchLatestMessages();
                         self->fetchAgainLaterIfInHandover(inHandover);
                       })
        .whenRejected(promisesQueue(),
                      [](const Error& error) { logDefault("Failed to reconnect socket: " + error.description()); });
    return;
  }
  auto service = socket->socket();
  // A missing service counts as up, so it does not by itself force a reconnect. The service's
  // published state is checked in addition to the flags that realtimeIsConnected combines.
  auto serviceUp = !service || service->socketStatePublisher.value() != SocketState::disconnected();
  if (realtimeIsConnected().value_or(false) && serviceUp) {
    if (inHandover) {
      logDefault("Socket is connected, but we're in handover. Fetching messages to ensure nothing was missed...");
      fetchLatestMessages();
    } else {
      logDefault("Socket is already connected.");
    }
    return;
  }
  logDefault("Socket exists but is disconnected. Reconnecting...");
  if (inHandover) {
    logDefault("In handover state, performing full reconnection...");
    socket->disconnect();
    // The socket is held weakly during the 0.3 second pause, so if it has been released by then,
    // no reconnect is attempted on it.
    std::weak_ptr<PusherSocket> weakSocket = socket;
    platform::dispatch::Queue::main()->asyncAfter(platform::dispatch::seconds(handoverReconnectDelay), [weakSocket] {
      if (auto held = weakSocket.lock()) held->forceReconnect();
    });
  } else {
    socket->forceReconnect();
  }
  // forceReconnect gives no result here, so success is learned from the socket's own event,
  // received on the main queue where messages are merged.
  auto follow = socket->connectionEstablished.publisher()
                    .receiveOn(platform::dispatch::Queue::main())
                    .sink([weak, inHandover](const PusherConnectionEstablishedDTO&) {
                      auto self = weak.lock();
                      if (!self) return;
                      logDefault("Socket reconnected successfully. Fetching latest messages...");
                      self->fetchLatestMessages();
                      self->fetchAgainLaterIfInHandover(inHandover);
                    });
  {
    std::lock_guard lock(mutex_);
    // The observer has to be stored, as the subscription must outlive this call. The lock is
    // needed because the client's fields are also used from the promise queues.
    reconnectObserver_ = std::move(follow);
  }
  // Following the reconnect is limited to ten seconds, so the observer does not go on fetching for
  // connections made much later.
  platform::dispatch::Queue::main()->asyncAfter(platform::dispatch::seconds(reconnectFollowTime), [weak] {
    auto self = weak.lock();
    if (!self) return;
    std::lock_guard lock(self->mutex_);
    self->reconnectObserver_.cancel();
  });
}

// Push notifications ------------------------------------------------------------------------

void TalvikChatClient::processNotification(const Payload& userInfo) {
  if (Session::isChatDisplayed().value() || !isTalvikNotification(userInfo)) return;
  logDefault("Talvik notification received: " + userInfo.dump());
  std::optional<TalvikNotificationModel> model;
  try {
    model = platform::coding::Decoder(userInfo).decode<TalvikNotificationModel>();
  } catch (const std::exception&) {
    return;
  }
  logDefault("chatId: " + model->chatId);
  auto key = KeychainService(std::string(KeychainService::encryptionKeyKey)).read();
  auto iv = KeychainService(std::string(KeychainService::encryptionIVKey)).read();
  // Both the key and the initialisation vector must be in the keychain; with either missing,
  // nothing is shown.
  if (!key || !iv) return;
  // The decrypted chat id is only logged, and the notification below does not wait for it.
  Utils::decrypt(model->chatId, *key, *iv).whenFulfilled(promisesQueue(), [](const std::string& chatId) {
    logDefault("decrtyptedChatId: " + chatId);
  });
  // Copied out because the model is local to this call, while the body is decrypted later on a
  // promise queue.
  auto body = model->body;
  // The body is decrypted inside the title's handler, so the notification is scheduled only once
  // both texts are available; if either decryption fails, none appears.
  Utils::decrypt(model->title, *key, *iv)
      .whenFulfilled(promisesQueue(), [body, key = *key, iv = *iv](const std::string& title) {
        logDefault("decrtyptedTitle: " + title);
        Utils::decrypt(body, key, iv).whenFulfilled(promisesQueue(), [title](const std::string& text) {
          logDefault("decrtyptedBody: " + text);
          Utils::scheduleLocalNotification(title, text);
        });
      });
}

std::shared_ptr<AppStateObserver> TalvikChatClient::appStateObserver() const {
  // The pointer is copied under the lock, so the caller keeps a valid observer even if the field
  // changes afterwards.
  std::lock_guard lock(mutex_);
  return appStateObserver_;
}

}  // namespace talvik
