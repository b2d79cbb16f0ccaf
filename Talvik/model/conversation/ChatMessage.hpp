#pragma once

#include "Talvik/core/DateUtils.hpp"
#include "Talvik/model/conversation/Attachment.hpp"
#include "Talvik/model/conversation/ChatButton.hpp"
#include "Talvik/model/conversation/ChatImage.hpp"
#include "Talvik/model/conversation/ChatMessageReference.hpp"
#include "Talvik/model/conversation/ChatMessageSender.hpp"
#include "Talvik/model/conversation/ExchangeType.hpp"
#include "Talvik/model/conversation/HandlerType.hpp"
#include "Talvik/model/conversation/ImageCarouselSize.hpp"
#include "Talvik/model/conversation/MessageFormatType.hpp"
#include "Talvik/model/conversation/ReplyType.hpp"
#include "Talvik/model/conversation/SystemDialogueCategoryType.hpp"
#include "Talvik/model/conversation/SystemDialogueMessageType.hpp"
#include "Talvik/model/settings/FormDTO.hpp"
#include "platform/foundation/URL.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace talvik {


// One message of the conversation, shared by the session's list, the rows and
// the cells. Only the id (a sent message gets the backend's id) and the creation
// text change after construction; both are guarded because the session changes
// them on its queue while the screen reads them.
class ChatMessage {
public:
  // Every field, for the builders.
  struct Fields {
    std::string id{};
    std::optional<std::string> persistentLocalId{};  // the id when not given
    std::optional<std::string> sessionId{};
    std::optional<std::int64_t> botId{};
    std::optional<std::string> chatSource{};
    std::optional<std::string> chatLanguageCode{};
    std::optional<std::string> text{};
    std::vector<ChatButton> buttons{};
    std::vector<ChatImage> imagesCarousel{};
    std::vector<Attachment> attachments{};
    std::optional<ImageCarouselSize> imageCarouselSize{};
    std::optional<ExchangeType> exchangeType{};
    ChatMessageSender sender = ChatMessageSender::unknown;
    std::optional<platform::URL> videoSource{};
    std::string created{};
    Date createdAsDate{};
    std::optional<std::string> exchangeID{};
    std::optional<std::string> chatId{};
    std::optional<bool> fromBot{};
    std::optional<bool> isFollowup{};
    std::optional<MessageFormatType> messageFormat{};
    std::optional<HandlerType> handler{};
    std::optional<ReplyType> replyType{};
    std::optional<bool> fromWebhook{};
    std::optional<bool> agentJoined{};
    std::optional<SystemDialogueCategoryType> systemDialogueCategory{};
    std::optional<SystemDialogueMessageType> systemDialogueMessageType{};
    std::optional<std::string> name{};
    std::optional<std::string> avatar{};
    std::optional<bool> chatbubbleHideInputField{};
    std::optional<std::string> replyToId{};
    std::optional<std::string> replyToMessage{};
    std::optional<std::string> skillSubscriptionId{};
    std::optional<bool> duringBusinessHours{};
    std::optional<std::string> title{};
    std::optional<std::string> parentExchangeId{};
    std::optional<bool> handoverRequestWhenTriggered{};
    std::optional<bool> triggeredChatStart{};
    std::shared_ptr<FormDTO> form{};  // shared, not copied; null when none
    std::optional<std::vector<ChatMessageReference>> messageReferences{};
    std::optional<std::int64_t> v{};
    std::optional<std::string> eventMessage{};
    bool isFromUser = false;
  };

  explicit ChatMessage(Fields fields);
  static std::shared_ptr<ChatMessage> make(Fields fields) { return std::make_shared<ChatMessage>(std::move(fields)); }

  // The local echo of a text the user sends: a fresh upper-case UUID as its
  // temporary id, created now, a dialogue exchange by the user.
  static std::shared_ptr<ChatMessage> fromUserText(std::string userText);

  ChatMessage(const ChatMessage&) = delete;
  ChatMessage& operator=(const ChatMessage&) = delete;

  std::string id() const;
  void setId(std::string id);
  std::string created() const;
  void setCreated(std::string created);

  const std::string persistentLocalId;
  const std::optional<std::string> sessionId;
  const std::optional<std::int64_t> botId;
  const std::optional<std::string> chatSource;
  const std::optional<std::string> chatLanguageCode;
  const std::optional<std::string> text;
  const std::vector<ChatButton> buttons;
  const std::vector<ChatImage> imagesCarousel;
  const std::vector<Attachment> attachments;
  const std::optional<ImageCarouselSize> imageCarouselSize;
  const std::optional<ExchangeType> exchangeType;
  const ChatMessageSender sender;
  const std::optional<platform::URL> videoSource;
  const Date createdAsDate;  // the ordering key; not changed with `created`
  const std::optional<std::string> exchangeID;
  const std::optional<std::string> chatId;
  const std::optional<bool> fromBot;
  const std::optional<bool> isFollowup;
  const std::optional<MessageFormatType> messageFormat;
  const std::optional<HandlerType> handler;
  const std::optional<ReplyType> replyType;
  const std::optional<bool> fromWebhook;
  const std::optional<bool> agentJoined;
  const std::optional<SystemDialogueCategoryType> systemDialogueCategory;
  const std::optional<SystemDialogueMessageType> systemDialogueMessageType;
  const std::optional<std::string> name;
  const std::optional<std::string> avatar;
  const std::optional<bool> chatbubbleHideInputField;
  const std::optional<std::string> replyToId;
  const std::optional<std::string> replyToMessage;
  const std::optional<std::string> skillSubscriptionId;
  const std::optional<bool> duringBusinessHours;
  const std::optional<std::string> title;
  const std::optional<std::string> parentExchangeId;
  const std::optional<bool> handoverRequestWhenTriggered;
  const std::optional<bool> triggeredChatStart;
  const std::shared_ptr<FormDTO> form;
  const std::optional<std::vector<ChatMessageReference>> messageReferences;
  const std::optional<std::int64_t> v;
  const std::optional<std::string> eventMessage;
  const bool isFromUser;

  // Identity is the id alone: equal messages must hash alike, so the hash
  // feeds nothing else either.
  friend bool operator==(const ChatMessage& lhs, const ChatMessage& rhs) { return lhs.id() == rhs.id(); }
  std::size_t hashValue() const;

  // Earlier creation first; equal instants are not ordered either way.
  friend bool operator<(const ChatMessage& lhs, const ChatMessage& rhs) {
    return lhs.createdAsDate < rhs.createdAsDate;
  }
  friend bool operator>(const ChatMessage& lhs, const ChatMessage& rhs) { return rhs < lhs; }
  friend bool operator<=(const ChatMessage& lhs, const ChatMessage& rhs) { return !(rhs < lhs); }
  friend bool operator>=(const ChatMessage& lhs, const ChatMessage& rhs) { return !(lhs < rhs); }

private:
  mutable std::mutex mutex_;
  std::string id_;
  std::string created_;
};

}  // namespace talvik

template <>
struct std::hash<talvik::ChatMessage> {
  std::size_t operator()(const talvik::ChatMessage& message) const { return message.hashValue(); }
};
