#include "Talvik/model/conversation/ChatMessageDTO.hpp"

#include "Talvik/core/LogConstants.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/model/conversation/ChatMessage.hpp"
#include "Talvik/model/conversation/ObjectFields.hpp"
#include "Talvik/model/conversation/ServerDate.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

namespace talvik {

namespace {

using platform::coding::Decoder;
using platform::coding::Description;
using platform::coding::fromRawValue;
using platform::coding::fromRawValueOrUnknown;

// The wire message's keys, sorted as JSON objects keep their members.
enum Key : std::size_t {
  v,
  agent_joined,
  attachment_ids,
  avatar,
  bot_id,
  buttons,
  chat_id,
  chat_language_code,
  chat_source,
  chatbubble_hide_input_field,
  created,
  during_business_hours,
  event_message,
  exchange_id,
  exchange_type,
  form,
  from_bot,
  from_webhook,
  handler,
  handover_request_when_triggered,
  id,
  image_carousel,
  image_carousel_size,
  is_followup,
  message,
  message_format,
  message_references,
  name,
  parent_exchange_id,
  reply_to_id,
  reply_to_message,
  reply_type,
  sender,
  session_id,
  skill_subscription_id,
  system_dialogue_category,
  system_dialogue_message_type,
  title,
  triggered_chat_start,
  video_source,
  keyCount
};

constexpr ObjectFields<keyCount>::Keys keys{
    "__v",
    "agent_joined",
    "attachment_ids",
    "avatar",
    "bot_id",
    "buttons",
    "chat_id",
    "chat_language_code",
    "chat_source",
    "chatbubble_hide_input_field",
    "created",
    "during_business_hours",
    "event_message",
    "exchange_id",
    "exchange_type",
    "form",
    "from_bot",
    "from_webhook",
    "handler",
    "handover_request_when_triggered",
    "id",
    "image_carousel",
    "image_carousel_size",
    "is_followup",
    "message",
    "message_format",
    "message_references",
    "name",
    "parent_exchange_id",
    "reply_to_id",
    "reply_to_message",
    "reply_type",
    "sender",
    "session_id",
    "skill_subscription_id",
    "system_dialogue_category",
    "system_dialogue_message_type",
    "title",
    "triggered_chat_start",
    "video_source",
};
static_assert(ObjectFields<keyCount>::isSorted(keys));

template <class E>
std::optional<E> caseOf(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return fromRawValue<E>(*text);
}

// The message stays; only the image that cannot be shown goes.
void logDroppedCarouselImage(const std::string& messageId, const std::string& imageURL) {
  const std::string line = "Dropped carousel image with invalid imageUrl " + platform::coding::quoted(imageURL) + " from message " + messageId;
  LogHelper::log(LogHelper::Items{line}, &LogConstants::defaultLogger(), LogType::debug);
}

std::vector<Attachment> attachmentsNamed(const std::optional<std::vector<std::string>>& ids,
                                         const std::optional<std::vector<AttachmentResponseDTO>>& records) {
  std::vector<Attachment> attachments;
  if (!ids || ids->empty() || !records) return attachments;
  for (const auto& record : *records) {
    if (std::find(ids->begin(), ids->end(), record.id) != ids->end()) attachments.push_back(Attachment::from(record));
  }
  return attachments;
}

std::vector<ChatButton> chatButtons(const std::optional<std::vector<ChatButtonDTO>>& buttons) {
  std::vector<ChatButton> result;
  if (!buttons) return result;
  result.reserve(buttons->size());
  for (const auto& button : *buttons) result.push_back(button.toChatButton());
  return result;
}

std::vector<ChatImage> chatImages(const std::optional<std::vector<ChatImageDTO>>& images, const std::string& messageId) {
  std::vector<ChatImage> result;
  if (!images) return result;
  result.reserve(images->size());
  for (const auto& image : *images) {
    auto imageURL = platform::URL::parse(image.imageURL);
    if (!imageURL) {
      logDroppedCarouselImage(messageId, image.imageURL);
      continue;
    }
    result.push_back({
        .imageURL = std::move(*imageURL),
        .title = image.title,
        .description = image._description,
        .altText = image.altText,
        .linkURL = image.linkURL ? platform::URL::parse(*image.linkURL) : std::nullopt,
    });
  }
  return result;
}

}  // namespace

std::shared_ptr<const ChatMessageDTO> ChatMessageDTO::decode(const Decoder& d) {
  const ObjectFields<keyCount> f(d, keys);
  auto m = std::make_shared<ChatMessageDTO>();
  m->id = f.required<std::string>(Key::id);
  m->sessionId = f.optional<std::string>(Key::session_id);
  m->botId = f.required<std::int64_t>(Key::bot_id);
  m->message = f.required<std::string>(Key::message);
  m->chatSource = f.required<std::string>(Key::chat_source);
  m->chatLanguageCode = f.required<std::string>(Key::chat_language_code);
  m->buttons = f.optional<std::vector<ChatButtonDTO>>(Key::buttons);
  m->imageCarousel = f.optional<std::vector<ChatImageDTO>>(Key::image_carousel);
  m->imageCarouselSize = f.optional<std::int64_t>(Key::image_carousel_size);
  m->exchangeType = f.optional<std::string>(Key::exchange_type);
  m->sender = f.optional<std::string>(Key::sender);
  m->videoSource = f.optional<std::string>(Key::video_source);
  std::tie(m->created, m->createdAsDate) = decodeServerDate(f[Key::created]);
  m->exchangeID = f.optional<std::string>(Key::exchange_id);
  m->chatId = f.optional<std::string>(Key::chat_id);
  m->fromBot = f.optional<bool>(Key::from_bot);
  m->isFollowup = f.optional<bool>(Key::is_followup);
  m->messageFormat = f.optional<std::string>(Key::message_format);
  m->handler = f.optional<std::string>(Key::handler);
  m->replyType = f.optional<std::string>(Key::reply_type);
  m->fromWebhook = f.optional<bool>(Key::from_webhook);
  m->agentJoined = f.optional<bool>(Key::agent_joined);
  m->systemDialogueCategory = f.optional<std::string>(Key::system_dialogue_category);
  m->systemDialogueMessageType = f.optional<std::string>(Key::system_dialogue_message_type);
  m->name = f.optional<std::string>(Key::name);
  m->avatar = f.optional<std::string>(Key::avatar);
  m->chatbubbleHideInputField = f.optional<bool>(Key::chatbubble_hide_input_field);
  m->replyToId = f.optional<std::string>(Key::reply_to_id);
  m->replyToMessage = f.optional<std::string>(Key::reply_to_message);
  m->skillSubscriptionId = f.optional<std::string>(Key::skill_subscription_id);
  m->duringBusinessHours = f.optional<bool>(Key::during_business_hours);
  m->title = f.optional<std::string>(Key::title);
  m->parentExchangeId = f.optional<std::string>(Key::parent_exchange_id);
  m->handoverRequestWhenTriggered = f.optional<bool>(Key::handover_request_when_triggered);
  m->triggeredChatStart = f.optional<bool>(Key::triggered_chat_start);
  if (const auto form = f[Key::form]; !form.isNull()) m->form = form.decode<std::shared_ptr<FormDTO>>();
  m->v = f.optional<std::int64_t>(Key::v);
  m->messageReferences = f.optional<std::vector<ChatMessageReference>>(Key::message_references);
  m->eventMessage = f.optional<std::string>(Key::event_message);
  m->attachmentIds = f.optional<std::vector<std::string>>(Key::attachment_ids);
  return m;
}

std::shared_ptr<ChatMessage> ChatMessageDTO::toChatMessage(
    const std::optional<std::vector<AttachmentResponseDTO>>& attachments) const {
  const auto messageSender = fromRawValueOrUnknown<ChatMessageSender>(sender.value_or(""));
  return ChatMessage::make({
      .id = id,
      .persistentLocalId = std::nullopt,
      .sessionId = sessionId,
      .botId = botId,
      .chatSource = chatSource,
      .chatLanguageCode = chatLanguageCode,
      .text = message,
      .buttons = chatButtons(buttons),
      .imagesCarousel = chatImages(imageCarousel, id),
      .attachments = attachmentsNamed(attachmentIds, attachments),
      .imageCarouselSize = imageCarouselSizeForWidth(imageCarouselSize),
      .exchangeType = caseOf<ExchangeType>(exchangeType),
      .sender = messageSender,
      .videoSource = videoSource ? platform::URL::parse(*videoSource) : std::nullopt,
      .created = created,
      .createdAsDate = createdAsDate,
      .exchangeID = exchangeID,
      .chatId = chatId,
      .fromBot = fromBot,
      .isFollowup = isFollowup,
      .messageFormat = caseOf<MessageFormatType>(messageFormat),
      .handler = caseOf<HandlerType>(handler),
      .replyType = caseOf<ReplyType>(replyType),
      .fromWebhook = fromWebhook,
      .agentJoined = agentJoined,
      .systemDialogueCategory = caseOf<SystemDialogueCategoryType>(systemDialogueCategory),
      .systemDialogueMessageType = caseOf<SystemDialogueMessageType>(systemDialogueMessageType),
      .name = name,
      .avatar = avatar,
      .chatbubbleHideInputField = chatbubbleHideInputField,
      .replyToId = replyToId,
      .replyToMessage = replyToMessage,
      .skillSubscriptionId = skillSubscriptionId,
      .duringBusinessHours = duringBusinessHours,
      .title = title,
      .parentExchangeId = parentExchangeId,
      .handoverRequestWhenTriggered = handoverRequestWhenTriggered,
      .triggeredChatStart = triggeredChatStart,
      .form = form,
      .messageReferences = messageReferences,
      .v = v,
      .eventMessage = eventMessage,
      .isFromUser = messageSender == ChatMessageSender::user,
  });
}

std::string ChatMessageDTO::description() const {
  // Absent flags print false and absent numbers 0, as the log readers expect.
  return Description("ChatMessageDTO")
      .field("id", id)
      .line("sessionId", platform::coding::optionalForm(sessionId))
      .field("botId", botId)
      .field("chatSource", chatSource)
      .field("chatLanguageCode", chatLanguageCode)
      .field("message", message)
      .field("imageCarouselSize", imageCarouselSize.value_or(0))
      .field("exchangeType", exchangeType)
      .field("sender", sender)
      .field("videoSource", videoSource)
      .field("created", created)
      .field("exchangeID", exchangeID)
      .field("chatId", chatId)
      .field("fromBot", fromBot.value_or(false))
      .field("isFollowup", isFollowup.value_or(false))
      .field("messageFormat", messageFormat)
      .field("handler", handler)
      .field("replyType", replyType)
      .field("fromWebhook", fromWebhook.value_or(false))
      .field("agentJoined", agentJoined.value_or(false))
      .field("systemDialogueCategory", systemDialogueCategory)
      .field("systemDialogueMessageType", systemDialogueMessageType)
      .field("name", name)
      .field("avatar", avatar)
      .field("chatbubbleHideInputField", chatbubbleHideInputField.value_or(false))
      .field("replyToId", replyToId)
      .field("replyToMessage", replyToMessage)
      .field("buttons", buttons)
      .field("imageCarousel", imageCarousel)
      .field("skillSubscriptionId", skillSubscriptionId)
      .field("duringBusinessHours", duringBusinessHours.value_or(false))
      .field("title", title)
      .field("parentExchangeId", parentExchangeId)
      .field("handoverRequestWhenTriggered", handoverRequestWhenTriggered.value_or(false))
      .field("triggeredChatStart", triggeredChatStart.value_or(false))
      .field("form", form)
      .field("messageReferences", messageReferences)
      .field("v", v.value_or(0))
      .field("eventMessage", eventMessage)
      .field("attachmentIds", attachmentIds.value_or(std::vector<std::string>{}))
      .str();
}

}  // namespace talvik
