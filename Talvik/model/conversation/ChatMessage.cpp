/*
 * Creates messages from typed text or from an existing message, and guards the two texts that
 * change later. The id and creation text are returned as copies made under the mutex, so a reader
 * never holds a reference into a string being replaced. Changing the id also moves a counter of
 * the message and a global one, which can be read without the lock.
 */
#include "Talvik/model/conversation/ChatMessage.hpp"

#include <atomic>

#include "Talvik/model/settings/Hashing.hpp"
#include "Talvik/model/conversation/ServerDate.hpp"
#include "platform/foundation/UUID.hpp"

#include <utility>

namespace talvik {

const ChatMessage::Extras& ChatMessage::noExtras() {
  // Built once on first use and never changed, so messages without extras can hand out references
  // into it.
  static const Extras none;
  return none;
}

std::shared_ptr<ChatMessage> ChatMessage::fromUserText(std::string userText) {
  std::string created = utcTimestampNow();
  return make({
      .id = platform::UUID::make().uuidString(),
      .text = std::move(userText),
      .exchangeType = ExchangeType::dialogue,
      .sender = ChatMessageSender::user,
      .created = std::move(created),
      .createdAsDate = std::chrono::system_clock::now(),
      .isFromUser = true,
  });
}

std::string ChatMessage::id() const {
  std::lock_guard lock(mutex_);
  return id_;
}

namespace {
std::atomic<std::uint64_t> idChanges{0};
}  // namespace

void ChatMessage::setId(std::string id) {
  {
    // The lock ends before the counters move, so whoever sees the new global count finds the new
    // id already stored.
    std::lock_guard lock(mutex_);
    id_ = std::move(id);
  }
  idRevision_.fetch_add(1, std::memory_order_relaxed);
  // Whoever sees the count move sees this message's revision too.
  idChanges.fetch_add(1, std::memory_order_release);
}

std::uint64_t ChatMessage::idChangeCount() { return idChanges.load(std::memory_order_acquire); }

std::string ChatMessage::created() const {
  std::lock_guard lock(mutex_);
  return created_;
}

void ChatMessage::setCreated(std::string created) {
  std::lock_guard lock(mutex_);
  created_ = std::move(created);
}

// setId changes this hash, so a message keyed by it in an unordered container is no longer found
// there.
std::size_t ChatMessage::hashValue() const { return hashing::hashFields(id()); }

#define TALVIK_COPY_CONTENT(Type, member) fields.member = member;
// The storage tag picks how a detail is read: as a member of the message or through its Extras
// accessor.
#define TALVIK_COPY_DETAIL(Type, member, key, storage) \
  TALVIK_IN_MESSAGE_##storage(fields.member = member;) TALVIK_IN_EXTRAS_##storage(fields.member = member();)

std::shared_ptr<ChatMessage> ChatMessage::withAttachments(std::vector<Attachment> files) const {
  Fields fields;
  fields.id = id();
  fields.persistentLocalId = persistentLocalId;
  fields.botId = botId;
  fields.chatSource = chatSource;
  fields.chatLanguageCode = chatLanguageCode;
  // This copies the old attachments too, so the assignment of the new files has to follow it.
  TALVIK_CHAT_MESSAGE_CONTENT(TALVIK_COPY_CONTENT)
  fields.attachments = std::move(files);
  fields.sender = sender;
  fields.videoSource = videoSource();
  fields.created = created();
  fields.createdAsDate = createdAsDate;
  fields.messageFormat = messageFormat;
  fields.handler = handler;
  fields.replyType = replyType;
  fields.systemDialogueCategory = systemDialogueCategory;
  fields.systemDialogueMessageType = systemDialogueMessageType;
  TALVIK_CHAT_MESSAGE_DETAILS(TALVIK_COPY_DETAIL)
  fields.isFromUser = isFromUser;
  return make(std::move(fields));
}

#undef TALVIK_COPY_CONTENT
#undef TALVIK_COPY_DETAIL

}  // namespace talvik
