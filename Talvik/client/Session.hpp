#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/client/ChatConnectionState.hpp"
#include "Talvik/api/Language.hpp"
#include "Talvik/client/CoreSDKConfig.hpp"
#include "Talvik/client/HandoverState.hpp"
#include "Talvik/client/MessageOperation.hpp"
#include "Talvik/client/OrderedMessageList.hpp"
#include "Talvik/client/OutgoingQueue.hpp"
#include "Talvik/client/SessionClient.hpp"
#include "Talvik/client/SubmittingForms.hpp"
#include "Talvik/core/DateUtils.hpp"
#include "Talvik/core/Loggable.hpp"
#include "Talvik/core/Resolver.hpp"
#include "Talvik/model/conversation/Bot.hpp"
#include "platform/reactive/CurrentValueSubject.hpp"
#include "platform/reactive/Publisher.hpp"
#include "platform/reactive/SubscriberList.hpp"

namespace talvik {

// The conversation: its ordered message list, changed one operation at a
// time on the main queue. The chat-wide state the client, the screens and the
// backend layer share (subjects, credentials, flags, timers) is held by the
// runtime's SessionState; the type-level accessors here reach it. The list's
// diagnostics go to the console; the rest logs.
class SessionState;

class Session : public std::enable_shared_from_this<Session>, public LoggableDefaults {
public:
  template <class T>
  using Subject = platform::reactive::CurrentValueSubject<T>;

  // The running runtime's session, made on first use.
  static std::shared_ptr<Session> shared();

  // The message list -------------------------------------------------------

  // A copy of the current list; any thread.
  MessageList messages() const;
  // The current list at once, then every list stored after it, on the
  // thread that changed it (the main queue).
  platform::reactive::Publisher<MessageList> messagesPublisher() const;
  // Counts the chats the list has been emptied of. It rises on the main
  // queue as a clearChat operation empties the list, before the empty list
  // is published: the next chat may number its messages as the ended one
  // did, so what is kept by message id beside the list belongs to one count.
  const Subject<std::uint64_t>& chatGeneration() const { return chatGeneration_; }

  // The line what the user sends takes, whichever chat screen it came from:
  // one for the session's life, so a screen closed and opened again keeps
  // the order the user acted in.
  const std::shared_ptr<OutgoingQueue>& outgoingQueue() const { return outgoing_; }
  // The forms on their way, for every chat screen the session shows.
  const std::shared_ptr<SubmittingForms>& submittingForms() const { return submittingForms_; }

  // Returns at once; the operation is applied later on the main queue, after
  // every operation submitted before it. Any thread.
  static void submit(MessageOperation operation);
  void enqueue(MessageOperation operation);
  // Whether a submitted add of a message with this id or local id, or a
  // rename to this id, still waits to be applied. Any thread.
  bool isQueued(const std::string& id) const;
  // Whether the files of an attachments event are listed under `id` while
  // its message has not come yet.
  bool holdsOnlyFilesOf(const std::string& id) const;
  // Drops every operation not yet started. Any thread.
  static void clearOperationQueue();
  void dropPendingOperations();
  // Main queue.
  void apply(const MessageOperation& operation);
  // Whether a listed echo that has no server id yet, waiting for its send's
  // answer or failed, and has taken no copy has the words of `copy`, a user
  // message from the server: its add gives the oldest such echo the copy's
  // id. Any thread.
  bool hasFreeEchoWithWordsOf(const ChatMessage& copy) const;
  // Renames a listed message in place, keeping the list's id index true;
  // another listed message with the new id goes, merged into it. An echo
  // without its server id takes the new id as its send's answer. Callers
  // that rename held messages directly use this. Main queue.
  void renameMessage(const std::shared_ptr<ChatMessage>& message, std::string newId);

  // The per-message order listing that follows every add and id update costs
  // a line per held message: it is printed only at debug level (verbose
  // logging on, or the local environment), and a host may switch it off there too.
  static void setMessageOrderTraceEnabled(bool enabled);
  static bool isMessageOrderTraceEnabled();

  // The client the timers call: the one the host started last.
  std::shared_ptr<SessionClient> talvikChatClient() const;
  // The identity of the latest start; empty before the first one.
  CoreSDKConfig talvikSDKConfig() const;

  // Shared state -----------------------------------------------------------

  static Subject<ChatConnectionState> connectionState();
  static Subject<HandoverStatus> handoverState();
  static Subject<std::optional<Bot>> bot();
  static Subject<std::optional<std::string>> apnsDeviceToken();
  static Subject<bool> supportsAttachments();
  static Subject<bool> settingsLoaded();
  static Subject<bool> hasConnection();
  static Subject<bool> connectedToPusher();
  static Subject<bool> isStarted();
  static Subject<bool> isChatDisplayed();

  // Guarded: written by the start-up, connect and end steps, read from the
  // main queue and the backend's queues.
  static std::optional<std::string> chatToken();
  static void setChatToken(std::optional<std::string> token);
  static std::optional<std::string> chatId();
  static void setChatId(std::optional<std::string> id);
  static std::optional<std::string> botId();
  static void setBotId(std::optional<std::string> id);
  static std::optional<std::string> languageCode();
  static void setLanguageCode(std::optional<std::string> code);
  static std::vector<Language> languages();
  static void setLanguages(std::vector<Language> languages);
  static std::string sdkVersion();
  static std::optional<Date> sessionStartDate();

  // Clears the conversation's state after a chat ended.
  static void reset();
  void resetConversation();
  static void logCurrentLogLevel();

  // The pending operations of one session.
  struct Operations;

  // `state` is the chat-wide state of the runtime that makes the session.
  explicit Session(std::shared_ptr<SessionState> state);
  // What the objects handed this session read and publish.
  const std::shared_ptr<SessionState>& sharedState() const { return state_; }

private:
  void applyAdd(const MessageOperation::Add& add);
  // Whether `copy` met the echo it is taken for the server's copy of.
  bool meetFreeEcho(const std::shared_ptr<ChatMessage>& copy);
  // Failed echoes learn the newest server stamp heard of since.
  void heardFromServer(Date stamp);
  void applyEchoNotSent(const MessageOperation::EchoNotSent& notSent);
  void applyAttachmentsUpdated(const std::shared_ptr<ChatMessage>& files);
  bool bringIntoHeld(const std::shared_ptr<ChatMessage>& message);
  bool updateFiles(std::size_t index, const std::vector<Attachment>& news);
  OrderedMessageList::Renamed renameAt(std::size_t index, const std::string& newId);
  void printRenamed(const std::string& newId, const OrderedMessageList::Renamed& renamed);
  void printMerged(const std::string& id, std::size_t merged);
  void printMet(const ChatMessage& echo, const std::string& copyId, std::size_t index);
  void applyUpdate(const std::string& messageId, const std::shared_ptr<ChatMessage>& newMessage);
  void applyUpdateId(const MessageOperation::UpdateId& rename);
  void applyRemove(const std::string& messageId);
  void applyReplace(const MessageOperation::Replace& replace);
  void traceOrder(const char* heading) const;
  // Sends the stored list to the subscribers, when there are any.
  void publish();

  const std::shared_ptr<SessionState> state_;

  mutable std::mutex listMutex_;
  OrderedMessageList list_;
  std::shared_ptr<platform::reactive::SubscriberList<MessageList>> subscribers_;
  const Subject<std::uint64_t> chatGeneration_{0};
  const std::shared_ptr<OutgoingQueue> outgoing_ = OutgoingQueue::make(chatGeneration_);
  const std::shared_ptr<SubmittingForms> submittingForms_ = std::make_shared<SubmittingForms>();
  // The pending operations, behind their own lock.
  std::shared_ptr<Operations> operations_;
};

}  // namespace talvik
