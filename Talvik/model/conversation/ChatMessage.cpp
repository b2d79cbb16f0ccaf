#include "Talvik/model/conversation/ChatMessage.hpp"

#include "Talvik/model/settings/Hashing.hpp"
#include "Talvik/model/conversation/ServerDate.hpp"
#include "platform/foundation/UUID.hpp"

#include <utility>

namespace talvik {

ChatMessage::ChatMessage(Fields f)
    : persistentLocalId(f.persistentLocalId.value_or(f.id)),
      sessionId(std::move(f.sessionId)),
      botId(f.botId),
      chatSource(std::move(f.chatSource)),
      chatLanguageCode(std::move(f.chatLanguageCode)),
      text(std::move(f.text)),
      buttons(std::move(f.buttons)),
      imagesCarousel(std::move(f.imagesCarousel)),
      attachments(std::move(f.attachments)),
      imageCarouselSize(f.imageCarouselSize),
      exchangeType(f.exchangeType),
      sender(f.sender),
      videoSource(std::move(f.videoSource)),
      createdAsDate(f.createdAsDate),
      exchangeID(std::move(f.exchangeID)),
      chatId(std::move(f.chatId)),
      fromBot(f.fromBot),
      isFollowup(f.isFollowup),
      messageFormat(f.messageFormat),
      handler(f.handler),
      replyType(f.replyType),
      fromWebhook(f.fromWebhook),
      agentJoined(f.agentJoined),
      systemDialogueCategory(f.systemDialogueCategory),
      systemDialogueMessageType(f.systemDialogueMessageType),
      name(std::move(f.name)),
      avatar(std::move(f.avatar)),
      chatbubbleHideInputField(f.chatbubbleHideInputField),
      replyToId(std::move(f.replyToId)),
      replyToMessage(std::move(f.replyToMessage)),
      skillSubscriptionId(std::move(f.skillSubscriptionId)),
      duringBusinessHours(f.duringBusinessHours),
      title(std::move(f.title)),
      parentExchangeId(std::move(f.parentExchangeId)),
      handoverRequestWhenTriggered(f.handoverRequestWhenTriggered),
      triggeredChatStart(f.triggeredChatStart),
      form(std::move(f.form)),
      messageReferences(std::move(f.messageReferences)),
      v(f.v),
      eventMessage(std::move(f.eventMessage)),
      isFromUser(f.isFromUser),
      id_(std::move(f.id)),
      created_(std::move(f.created)) {}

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

std::size_t ChatMessage::hashValue() const {
  return hashing::hashFields(id());
}

}  // namespace talvik
