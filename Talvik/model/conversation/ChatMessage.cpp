#include "Talvik/model/conversation/ChatMessage.hpp"

#include "Talvik/model/settings/Hashing.hpp"
#include "Talvik/model/conversation/ServerDate.hpp"
#include "platform/foundation/UUID.hpp"

#include <utility>

namespace talvik {

ChatMessage::ChatMessage(Fields&& f)
    : persistentLocalId(f.persistentLocalId.value_or(f.id)),
      botId(f.botId),
      chatSource(std::move(f.chatSource)),
      chatLanguageCode(std::move(f.chatLanguageCode)),
      TALVIK_CHAT_MESSAGE_CONTENT(TALVIK_FIELD_MOVED_FROM_F) sender(f.sender),
      createdAsDate(f.createdAsDate),
      messageFormat(f.messageFormat),
      handler(f.handler),
      replyType(f.replyType),
      systemDialogueCategory(f.systemDialogueCategory),
      systemDialogueMessageType(f.systemDialogueMessageType),
      TALVIK_CHAT_MESSAGE_DETAILS(TALVIK_FIELD_HELD_MOVED_FROM_F) isFromUser(f.isFromUser),
      extras_(extrasFrom(f)),
      id_(std::move(f.id)),
      created_(std::move(f.created)) {}

std::unique_ptr<const ChatMessage::Extras> ChatMessage::extrasFrom(Fields& f) {
  if (!(f.videoSource TALVIK_CHAT_MESSAGE_DETAILS(TALVIK_FIELD_EXTRAS_SET_IN_F))) return nullptr;
  return std::make_unique<const Extras>(
      Extras{.videoSource = std::move(f.videoSource), TALVIK_CHAT_MESSAGE_DETAILS(TALVIK_FIELD_EXTRAS_MOVED_FROM_F)});
}

const ChatMessage::Extras& ChatMessage::noExtras() {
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

void ChatMessage::setId(std::string id) {
  std::lock_guard lock(mutex_);
  id_ = std::move(id);
}

std::string ChatMessage::created() const {
  std::lock_guard lock(mutex_);
  return created_;
}

void ChatMessage::setCreated(std::string created) {
  std::lock_guard lock(mutex_);
  created_ = std::move(created);
}

std::size_t ChatMessage::hashValue() const { return hashing::hashFields(id()); }

}  // namespace talvik
