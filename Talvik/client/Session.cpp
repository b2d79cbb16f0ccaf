#include "Talvik/client/Session.hpp"

#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "Talvik/client/CurrentRun.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/core/DateUtils.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/foundation/Console.hpp"

namespace talvik {

namespace {

using DispatchQueueType = platform::dispatch::Queue;

// The pause between two operations on the main queue.
constexpr double operationPause = 0.01;

std::shared_ptr<SessionState> state() { return currentRun::sessionState(); }

void print(const std::string& line) { platform::Console::print(line); }

}  // namespace

// The pending operations. A lock orders them: a queue of their own would
// cost two thread hand-overs per operation and order nothing more.
struct Session::Operations {
  std::mutex mutex;  // guards the fields up to `session`
  std::deque<MessageOperation> pendingOperations;
  // From taking an operation off the list, or arming the pause before it,
  // until it has run.
  bool isProcessingOperation = false;
  // No operation starts before this: the pause after the last one applied.
  // It is timed only when an operation waits for it, so a quiet chat arms no
  // timer per message.
  platform::dispatch::TimePoint pauseEnds{};
  // Raised by a clear: steps started before it no longer start the next one.
  std::uint64_t generation = 0;
  // Once it is gone an operation still on its way applies nowhere, never to
  // the session of a later run.
  std::weak_ptr<Session> session;

  // The names submitted operations bring into the list (added ids and local
  // ids, new ids of renames), counted from submission until applied or
  // dropped, so that a fetch answer can tell what is already on its way.
  // Any thread.
  void noteQueued(const MessageOperation& operation, int delta) {
    std::lock_guard lock(queuedMutex);
    forEachName(operation, [&](const std::string& name) {
      if (name.empty()) return;
      if (delta > 0) {
        ++queuedNames[name];
      } else if (auto found = queuedNames.find(name); found != queuedNames.end() && --found->second == 0) {
        queuedNames.erase(found);
      }
    });
  }
  bool isQueued(const std::string& name) const {
    std::lock_guard lock(queuedMutex);
    return queuedNames.contains(name);
  }

private:
  template <class Visit>
  static void forEachName(const MessageOperation& operation, Visit visit) {
    if (const auto* add = std::get_if<MessageOperation::Add>(&operation.payload); add && add->message) {
      visit(add->message->id());
      visit(add->message->persistentLocalId);
    } else if (const auto* files = std::get_if<MessageOperation::AttachmentsUpdated>(&operation.payload);
               files && files->message) {
      visit(files->message->id());
    } else if (const auto* rename = std::get_if<MessageOperation::UpdateId>(&operation.payload)) {
      visit(rename->toId);
    }
  }

  mutable std::mutex queuedMutex;
  std::unordered_map<std::string, std::size_t> queuedNames;
};

namespace {

using OperationState = Session::Operations;

void processNext(const std::shared_ptr<OperationState>& operations);

// After the pause: the waiting operation may start, unless a clear came between.
void pauseEnded(const std::shared_ptr<OperationState>& operations, std::uint64_t generation) {
  std::lock_guard lock(operations->mutex);
  if (generation != operations->generation) return;
  operations->isProcessingOperation = false;
  processNext(operations);
}

// On the main queue: apply, then let the next one start after the pause.
void applyOnMain(const std::shared_ptr<OperationState>& operations, const std::weak_ptr<Session>& owner,
                 const MessageOperation& operation, std::uint64_t generation) {
  if (auto session = owner.lock()) session->apply(operation);
  operations->noteQueued(operation, -1);
  std::lock_guard lock(operations->mutex);
  operations->pauseEnds = platform::dispatch::Clock::now() + platform::dispatch::seconds(operationPause);
  if (generation != operations->generation) return;
  operations->isProcessingOperation = false;
  processNext(operations);
}

// Under the lock: starts the first waiting operation on the main queue, or
// times the rest of the pause when it has not ended.
void processNext(const std::shared_ptr<OperationState>& operations) {
  if (operations->isProcessingOperation || operations->pendingOperations.empty()) return;
  operations->isProcessingOperation = true;
  const auto generation = operations->generation;
  const auto now = platform::dispatch::Clock::now();
  if (now < operations->pauseEnds) {
    DispatchQueueType::main()->asyncAfter(operations->pauseEnds - now,
                                          [operations, generation] { pauseEnded(operations, generation); });
    return;
  }
  auto operation = std::move(operations->pendingOperations.front());
  operations->pendingOperations.pop_front();
  print("Session: Processing operation. Remaining queue size: " + std::to_string(operations->pendingOperations.size()));
  DispatchQueueType::main()->async([operations, owner = operations->session, operation = std::move(operation),
                                    generation] { applyOnMain(operations, owner, operation, generation); });
}

}  // namespace

// The session ----------------------------------------------------------------

std::shared_ptr<Session> Session::shared() { return currentRun::session(); }

Session::Session(std::shared_ptr<SessionState> state)
    : state_(std::move(state)),
      subscribers_(std::make_shared<platform::reactive::SubscriberList<MessageList>>()),
      operations_(std::make_shared<Operations>()) {}

std::shared_ptr<SessionClient> Session::talvikChatClient() const {
  // The client of the latest start: a second start replaces the client, and
  // the timers must reach it.
  return state_->client();
}

CoreSDKConfig Session::talvikSDKConfig() const {
  return Resolver::shared().resolveValueOptional<CoreSDKConfig>().value_or(CoreSDKConfig{});
}

MessageList Session::messages() const {
  std::lock_guard lock(listMutex_);
  return list_.messages();
}

platform::reactive::Publisher<MessageList> Session::messagesPublisher() const {
  auto subscribers = subscribers_;
  std::weak_ptr<const Session> weak = shared_from_this();
  return platform::reactive::Publisher<MessageList>([subscribers, weak](auto handler) {
    MessageList replay;
    auto [cancellable, subscription] = subscribers->add(std::move(handler), [&] {
      if (auto self = weak.lock()) replay = self->messages();
    });
    subscribers->deliver(*subscription, replay);
    return std::move(cancellable);
  });
}

void Session::publish() {
  if (subscribers_->count() == 0) return;
  // The held list itself, not a copy: a copy per change would make every
  // operation cost grow with the conversation. Only this queue changes it.
  subscribers_->send(list_.messages(), [] {});
}

void Session::submit(MessageOperation operation) { shared()->enqueue(std::move(operation)); }

void Session::enqueue(MessageOperation operation) {
  auto operations = operations_;
  operations->noteQueued(operation, +1);
  std::lock_guard lock(operations->mutex);
  operations->session = weak_from_this();
  operations->pendingOperations.push_back(std::move(operation));
  print("Session: Enqueued operation. Queue size: " + std::to_string(operations->pendingOperations.size()));
  processNext(operations);
}

void Session::clearOperationQueue() { shared()->dropPendingOperations(); }

void Session::dropPendingOperations() {
  auto operations = operations_;
  std::lock_guard lock(operations->mutex);
  for (const auto& dropped : operations->pendingOperations) operations->noteQueued(dropped, -1);
  operations->pendingOperations.clear();
  // The next operation may start at once, even inside the pause of the last.
  operations->isProcessingOperation = false;
  operations->pauseEnds = {};
  ++operations->generation;
  print("Session: Cleared message operation queue");
}

bool Session::isQueued(const std::string& id) const { return operations_->isQueued(id); }

void Session::setMessageOrderTraceEnabled(bool enabled) { state()->orderTraceEnabled.store(enabled); }
bool Session::isMessageOrderTraceEnabled() { return state()->orderTraceEnabled.load(); }

void Session::apply(const MessageOperation& operation) {
  print("Session: Executing operation on " + std::to_string(list_.size()) + " messages");
  std::visit(
      [this](const auto& payload) {
        using Payload = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<Payload, MessageOperation::Add>) {
          applyAdd(payload);
        } else if constexpr (std::is_same_v<Payload, MessageOperation::Update>) {
          applyUpdate(payload.messageId, payload.newMessage);
        } else if constexpr (std::is_same_v<Payload, MessageOperation::UpdateId>) {
          applyUpdateId(payload);
        } else if constexpr (std::is_same_v<Payload, MessageOperation::Remove>) {
          applyRemove(payload.messageId);
        } else if constexpr (std::is_same_v<Payload, MessageOperation::EchoNotSent>) {
          applyEchoNotSent(payload);
        } else if constexpr (std::is_same_v<Payload, MessageOperation::AttachmentsUpdated>) {
          applyAttachmentsUpdated(payload.message);
        } else {
          applyReplace(payload);
        }
      },
      operation.payload);
}

void Session::applyAdd(const MessageOperation::Add& add) {
  const auto& message = add.message;
  if (!message) return;
  auto id = message->id();
  if (list_.holdsIdOf(*message)) {
    if (!add.isUserEcho && bringIntoHeld(message)) return;
    print("Session: ⚠️ Skipped duplicate message " + id);
    return;
  }
  // A second text of the same words is an echo of its own, not a copy.
  if (!add.isUserEcho && meetFreeEcho(message)) return;
  if (!add.isUserEcho) heardFromServer(message->createdAsDate);
  print("Session: 📥 Adding message " + id + " with timestamp: " + message->created());
  if (message->isFromUser) {
    {
      std::lock_guard lock(listMutex_);
      if (add.isUserEcho) {
        list_.appendUserEcho(message);
      } else {
        list_.append(message);
      }
    }
    publish();
    print("Session: ✅ Appended user message " + id + " at end. Total: " + std::to_string(list_.size()));
  } else {
    auto index = list_.insertionIndex(message->createdAsDate);
    {
      std::lock_guard lock(listMutex_);
      list_.insert(index, message);
    }
    publish();
    print("Session: ✅ Inserted server message " + id + " at index " + std::to_string(index) +
          " (preserving user positions). Total: " + std::to_string(list_.size()));
  }
  traceOrder("Session: 📋 Current message order:");
}

// The backend's copy of a text the user sent here may come before the send's
// answer has given the echo its server id, or after its send failed when
// only the answer was lost. It is the same message: the oldest echo with its
// words that has no server id and has taken no copy yet takes its id and
// time and keeps its place, where the send's answer then finds it by its
// local id. However long the text waited in line, and whatever the device's
// clock says: the two stamps are no guide. The match by words is only a
// supposition (the backend writes user messages of its own, such as a
// pressed quick reply's label): the answer decides.
bool Session::meetFreeEcho(const std::shared_ptr<ChatMessage>& copy) {
  // Most messages are the bot's: they never look further.
  if (copy->sender != ChatMessageSender::user) return false;
  std::optional<OrderedMessageList::Listed> echo;
  {
    std::lock_guard lock(listMutex_);
    echo = list_.meetFreeEcho(copy);
  }
  if (!echo) return false;
  printMet(*echo->message, copy->id(), echo->index);
  traceOrder("Session: 📋 Order after ID update:");
  return true;
}

void Session::printMet(const ChatMessage& echo, const std::string& copyId, std::size_t index) {
  print("Session: 🔄 Echo " + echo.persistentLocalId + " met its server copy " + copyId + " at index " +
        std::to_string(index));
}

void Session::heardFromServer(Date stamp) {
  std::lock_guard lock(listMutex_);
  list_.heardFromServer(stamp);
}

bool Session::holdsOnlyFilesOf(const std::string& id) const {
  std::lock_guard lock(listMutex_);
  return list_.isFilesPlaceholder(id);
}

bool Session::hasFreeEchoWithWordsOf(const ChatMessage& copy) const {
  if (copy.sender != ChatMessageSender::user) return false;
  std::lock_guard lock(listMutex_);
  return list_.hasFreeEchoWithWordsOf(copy);
}

void Session::applyEchoNotSent(const MessageOperation::EchoNotSent& notSent) {
  bool delivered = false;
  {
    std::lock_guard lock(listMutex_);
    list_.echoFailed(notSent.localId);
    // Renamed while its send was unanswered: a copy with its words met it.
    if (auto index = list_.firstMatching(notSent.localId)) {
      delivered = list_.messages()[*index]->id() != notSent.localId;
    }
  }
  if (notSent.outcome) notSent.outcome(delivered);
}

// The event may come again, and for a message listed before its files were
// processed: each file shows once, with its latest news. An event that comes
// before its message lists the files alone until the message comes.
void Session::applyAttachmentsUpdated(const std::shared_ptr<ChatMessage>& files) {
  if (!files) return;
  const auto id = files->id();
  if (const auto index = list_.firstMatching(id)) {
    if (!updateFiles(*index, files->attachments)) print("Session: ⚠️ Skipped duplicate message " + id);
    return;
  }
  std::size_t index = 0;
  {
    std::lock_guard lock(listMutex_);
    index = list_.insertFilesPlaceholder(files);
  }
  publish();
  print("Session: 📎 Listed the files of message " + id + " at index " + std::to_string(index) +
        " until it comes. Total: " + std::to_string(list_.size()));
}

// A message already listed by its id: it takes the place of its files when
// they came first, and its files' news join the listed ones.
bool Session::bringIntoHeld(const std::shared_ptr<ChatMessage>& message) {
  const auto id = message->id();
  const auto index = list_.firstMatching(id);
  if (!index) return false;
  if (list_.isFilesPlaceholder(id)) {
    const auto& files = list_.messages()[*index]->attachments;
    auto whole = message->withAttachments(Attachment::merged(message->attachments, files));
    std::size_t place = 0;
    {
      std::lock_guard lock(listMutex_);
      place = list_.replaceFilesPlaceholder(*index, std::move(whole));
    }
    publish();
    print("Session: 📎 Message " + id + " took the place of its files at index " + std::to_string(place));
    return true;
  }
  return !message->attachments.empty() && updateFiles(*index, message->attachments);
}

// Answers whether the news changed the listed message's files.
bool Session::updateFiles(std::size_t index, const std::vector<Attachment>& news) {
  const auto listed = list_.messages()[index];
  auto attachments = Attachment::merged(listed->attachments, news);
  if (attachments == listed->attachments) return false;
  {
    std::lock_guard lock(listMutex_);
    list_.replaceAt(index, listed->withAttachments(std::move(attachments)));
  }
  publish();
  print("Session: 📎 Updated the files of message " + listed->id() + " at index " + std::to_string(index));
  return true;
}

void Session::applyUpdate(const std::string& messageId, const std::shared_ptr<ChatMessage>& newMessage) {
  auto index = list_.firstMatching(messageId);
  if (!index || !newMessage) {
    print("Session: Message " + messageId + " not found for update");
    return;
  }
  std::size_t merged = 0;
  {
    std::lock_guard lock(listMutex_);
    merged = list_.replaceAt(*index, newMessage);
  }
  publish();
  print("Session: Updated message " + messageId + ". Total: " + std::to_string(list_.size()));
  if (merged > 0) printMerged(newMessage->id(), merged);
}

void Session::applyUpdateId(const MessageOperation::UpdateId& rename) {
  const auto& [fromId, toId, created] = rename;
  auto index = list_.firstMatching(fromId);
  if (!index) {
    print("Session: ⚠️ Message " + fromId + " not found for ID update");
    return;
  }
  const auto message = list_.messages()[*index];
  auto before = message->created();
  if (created) heardFromServer(DateUtils::date(*created));
  const auto renamed = renameAt(*index, toId);
  if (created) message->setCreated(*created);
  const bool changed = renamed.merged > 0 || renamed.relisted;
  if (changed) publish();
  print("Session: 🔄 Updated message ID from " + fromId + " to " + toId);
  printRenamed(toId, renamed);
  print("Session: 🔄 Message at index " + std::to_string(list_.messages().indexOf(*message).value_or(*index)) +
        ", timestamp: " + before + " → " + message->created());
  traceOrder("Session: 📋 Order after ID update:");
}

OrderedMessageList::Renamed Session::renameAt(std::size_t index, const std::string& newId) {
  std::lock_guard lock(listMutex_);
  return list_.rename(index, newId);
}

void Session::printRenamed(const std::string& newId, const OrderedMessageList::Renamed& renamed) {
  if (renamed.merged > 0) printMerged(newId, renamed.merged);
  if (!renamed.relisted) return;
  const auto& [given, at] = *renamed.relisted;
  if (renamed.relistedAs) {
    printMet(*renamed.relistedAs, given->id(), at);
  } else {
    print("Session: ↩️ Listed message " + given->id() + " again at index " + std::to_string(at) +
          ": the echo that took it by its words was answered with " + newId);
  }
}

void Session::applyRemove(const std::string& messageId) {
  {
    std::lock_guard lock(listMutex_);
    list_.removeMatching(messageId);
  }
  publish();
  print("Session: Removed message " + messageId + ". Total: " + std::to_string(list_.size()));
}

void Session::applyReplace(const MessageOperation::Replace& replace) {
  auto oldCount = list_.size();
  {
    std::lock_guard lock(listMutex_);
    list_.assign(replace.messages);
  }
  if (replace.clearsChat) chatGeneration_.send(chatGeneration_.value() + 1);
  publish();
  print("Session: Replaced messages. Old: " + std::to_string(oldCount) + ", New: " + std::to_string(list_.size()));
}

void Session::renameMessage(const std::shared_ptr<ChatMessage>& message, std::string newId) {
  if (auto index = list_.messages().indexOf(*message)) {
    const auto renamed = renameAt(*index, newId);
    if (renamed.merged > 0 || renamed.relisted) publish();
    printRenamed(newId, renamed);
    return;
  }
  // Not listed (any more): nothing to keep in step.
  message->setId(std::move(newId));
}

void Session::printMerged(const std::string& id, std::size_t merged) {
  print("Session: 🔀 Merged " + std::to_string(merged) + " other listed message(s) with ID " + id +
        ". Total: " + std::to_string(list_.size()));
}

void Session::traceOrder(const char* heading) const {
  // A line per held message on every change: not even built below debug level.
  if (!isMessageOrderTraceEnabled() || !LogHelper::shouldLog(LogType::debug)) return;
  print(heading);
  std::size_t index = 0;
  for (const auto& held : list_.messages()) {
    print("Session:   [" + std::to_string(index++) + "] " + held->id() + " - " + held->created());
  }
}

// Shared state ---------------------------------------------------------------

Session::Subject<ChatConnectionState> Session::connectionState() { return state()->connectionState; }
Session::Subject<HandoverStatus> Session::handoverState() { return state()->handoverState; }
Session::Subject<std::optional<Bot>> Session::bot() { return state()->bot; }
Session::Subject<std::optional<std::string>> Session::apnsDeviceToken() { return state()->apnsDeviceToken; }
Session::Subject<bool> Session::supportsAttachments() { return state()->supportsAttachments; }
Session::Subject<bool> Session::settingsLoaded() { return state()->settingsLoaded; }
Session::Subject<bool> Session::hasConnection() { return state()->hasConnection; }
Session::Subject<bool> Session::connectedToPusher() { return state()->connectedToPusher; }
Session::Subject<bool> Session::isStarted() { return state()->isStarted; }
Session::Subject<bool> Session::isChatDisplayed() { return state()->isChatDisplayed; }

std::optional<std::string> Session::chatToken() { return state()->chatToken(); }
void Session::setChatToken(std::optional<std::string> token) { state()->setChatToken(std::move(token)); }
std::optional<std::string> Session::chatId() { return state()->chatId(); }
void Session::setChatId(std::optional<std::string> id) { state()->setChatId(std::move(id)); }
std::optional<std::string> Session::botId() { return state()->botId(); }
void Session::setBotId(std::optional<std::string> id) { state()->setBotId(std::move(id)); }
std::optional<std::string> Session::languageCode() { return state()->languageCode(); }
void Session::setLanguageCode(std::optional<std::string> code) { state()->setLanguageCode(std::move(code)); }
std::vector<Language> Session::languages() { return state()->languages(); }
void Session::setLanguages(std::vector<Language> languages) { state()->setLanguages(std::move(languages)); }
std::optional<Date> Session::sessionStartDate() { return state()->sessionStartDate(); }
std::string Session::sdkVersion() { return state()->sdkVersion(); }

void Session::reset() { shared()->resetConversation(); }

void Session::resetConversation() {
  state_->reset();
  dropPendingOperations();
}

void Session::logCurrentLogLevel() {
  LogHelper::log<Session>({"Log level: " + LogHelper::levelNameInUse()}, LogType::info);
}

}  // namespace talvik
