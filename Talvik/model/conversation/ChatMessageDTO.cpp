/*
 * Turns a message's wire record into a ChatMessage and prints the record for the log. Decoding
 * runs one field table into a shared record; conversion then maps raw texts to enum cases, parses
 * addresses and picks the attachments the message names. Both conversions end in chatMessageFrom,
 * where the constness of the record decides whether its strings are copied or moved. The converted
 * parts travel to ChatMessage in a struct that partly refers back into the record, so the record
 * has to live until the message is built.
 */
#include "Talvik/model/conversation/ChatMessageDTO.hpp"

#include "Talvik/core/LogConstants.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/model/FieldTable.hpp"
#include "Talvik/model/conversation/ChatMessage.hpp"
#include "Talvik/model/conversation/ServerDate.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <type_traits>
#include <tuple>
#include <utility>

namespace talvik {

namespace {

using platform::coding::Decoder;
using platform::coding::fromRawValue;
using platform::coding::fromRawValueOrUnknown;

// One wire value fills two members, the text and the instant, which is why this key has a reader
// of its own instead of a plain field entry.
void readCreated(ChatMessageDTO& message, const Decoder& value) {
  std::tie(message.created, message.createdAsDate) = decodeServerDate(value);
}

std::string describeCreated(const ChatMessageDTO& message) { return message.created; }

template <auto member, auto other>
constexpr bool isMember() {
  // Pointers to members of different types do not compare with ==, so the comparison is compiled
  // only when the types match.
  if constexpr (std::is_same_v<decltype(member), decltype(other)>) {
    return member == other;
  } else {
    return false;
  }
}

// The log prints the session id in optional form, absent flags as false and
// absent numbers as 0, and two members under names of their own.
template <auto member>
constexpr auto messageField(std::string_view key) {
  using Member = std::remove_reference_t<decltype(std::declval<ChatMessageDTO&>().*member)>;
  auto entry = fields::field(key, member);
  if (key == "exchange_id") entry = entry.named("exchangeID");
  if (key == "__v") entry = entry.named("v");
  // The printed form is chosen at compile time, so each branch may return an entry of a different
  // type.
  if constexpr (isMember<member, &ChatMessageDTO::sessionId>()) {
    return entry.template printedAs<fields::OptionalForm>();
  } else if constexpr (std::is_same_v<Member, std::optional<bool>> ||
                       std::is_same_v<Member, std::optional<std::int64_t>>) {
    return entry.template printedAs<fields::DefaultWhenAbsent>();
  } else {
    return entry;
  }
}

// Every detail in the shared list becomes one table entry, so a detail added to that list is
// decoded without a line here.
#define TALVIK_WIRE_FIELD(Type, member, key, ...) messageField<&ChatMessageDTO::member>(key),
// The created key has two entries: the reader fills the record and the shown one supplies the text
// for the log.
constexpr auto wireFields = fields::table<ChatMessageDTO>(
    fields::field("id", &ChatMessageDTO::id), fields::field("bot_id", &ChatMessageDTO::botId),
    fields::field("message", &ChatMessageDTO::message), fields::field("chat_source", &ChatMessageDTO::chatSource),
    fields::field("chat_language_code", &ChatMessageDTO::chatLanguageCode),
    fields::field("buttons", &ChatMessageDTO::buttons), fields::field("image_carousel", &ChatMessageDTO::imageCarousel),
    messageField<&ChatMessageDTO::imageCarouselSize>("image_carousel_size"),
    fields::field("exchange_type", &ChatMessageDTO::exchangeType), fields::field("sender", &ChatMessageDTO::sender),
    fields::field("video_source", &ChatMessageDTO::videoSource), fields::reader("created", &readCreated),
    fields::shown("created", &describeCreated), fields::field("message_format", &ChatMessageDTO::messageFormat),
    fields::field("handler", &ChatMessageDTO::handler), fields::field("reply_type", &ChatMessageDTO::replyType),
    fields::field("system_dialogue_category", &ChatMessageDTO::systemDialogueCategory),
    fields::field("system_dialogue_message_type", &ChatMessageDTO::systemDialogueMessageType),
    TALVIK_CHAT_MESSAGE_DETAILS(TALVIK_WIRE_FIELD) fields::field("attachment_ids", &ChatMessageDTO::attachmentIds)
        .printedAs<fields::DefaultWhenAbsent>());
#undef TALVIK_WIRE_FIELD

// The order of the log line, which is not the table's: message is third in the table but sixth
// here. Entries are printed names, so exchange_id stands as exchangeID and __v as v. The size is
// fixed at 40: a name more does not compile, and a name less leaves an empty one at the end unless
// the size is lowered too.
constexpr std::array<std::string_view, 40> logOrder = {"id",
                                                       "sessionId",
                                                       "botId",
                                                       "chatSource",
                                                       "chatLanguageCode",
                                                       "message",
                                                       "imageCarouselSize",
                                                       "exchangeType",
                                                       "sender",
                                                       "videoSource",
                                                       "created",
                                                       "exchangeID",
                                                       "chatId",
                                                       "fromBot",
                                                       "isFollowup",
                                                       "messageFormat",
                                                       "handler",
                                                       "replyType",
                                                       "fromWebhook",
                                                       "agentJoined",
                                                       "systemDialogueCategory",
                                                       "systemDialogueMessageType",
                                                       "name",
                                                       "avatar",
                                                       "chatbubbleHideInputField",
                                                       "replyToId",
                                                       "replyToMessage",
                                                       "buttons",
                                                       "imageCarousel",
                                                       "skillSubscriptionId",
                                                       "duringBusinessHours",
                                                       "title",
                                                       "parentExchangeId",
                                                       "handoverRequestWhenTriggered",
                                                       "triggeredChatStart",
                                                       "form",
                                                       "messageReferences",
                                                       "v",
                                                       "eventMessage",
                                                       "attachmentIds"};

template <class E>
std::optional<E> caseOf(const std::optional<std::string>& text) {
  // Absent text gives no value without a lookup. The sender and the button kinds go through
  // fromRawValueOrUnknown instead and end as a plain case, not an optional.
  if (!text) return std::nullopt;
  return fromRawValue<E>(*text);
}

// The message stays; only the image that cannot be shown goes.
void logDroppedCarouselImage(const std::string& messageId, const std::string& imageURL) {
  const std::string line = "Dropped carousel image with invalid imageUrl " + platform::coding::quoted(imageURL) +
                           " from message " + messageId;
  LogHelper::log(LogHelper::Items{line}, &LogConstants::defaultLogger(), LogType::debug);
}

// The result follows the order of the records, not of the ids, and an id without a record is
// skipped. Ids b, a, x with records a, b, c give a, b. An id listed twice adds nothing, since each
// record is tested once.
std::vector<Attachment> attachmentsNamed(const std::optional<std::vector<std::string>>& ids,
                                         const std::optional<std::vector<AttachmentResponseDTO>>& records) {
  std::vector<Attachment> attachments;
  if (!ids || ids->empty() || !records) return attachments;
  for (const auto& record : *records) {
    if (std::find(ids->begin(), ids->end(), record.id) != ids->end()) attachments.push_back(Attachment::from(record));
  }
  return attachments;
}

// Copies from a record others may still read, moves from one handed over.
template <class Value>
Value taken(const Value& value) {
  return value;
}
// Chosen for a member reached through a non-const record; the const overload takes the rest. The
// member is left moved-from, so it may be taken only once.
template <class Value>
Value taken(Value& value) {
  return std::move(value);
}

// Takes the text of a handed-over record; a text that is no URL stays there.
template <class Text>
std::optional<platform::URL> urlFrom(Text& text) {
  // Text is deduced const when the record it belongs to is const, so no flag has to be passed down
  // to choose between parsing a view and giving the string away.
  if constexpr (std::is_const_v<Text>) {
    return platform::URL::parse(std::string_view(text));
  } else {
    return platform::URL::parse(std::move(text));
  }
}

// `Buttons` and `Images` are a record's lists, const when it is copied from.
template <class Buttons>
std::vector<ChatButton> chatButtons(Buttons& buttons) {
  std::vector<ChatButton> result;
  // An absent list and an empty one both end as an empty vector, so the message does not tell them
  // apart.
  if (!buttons) return result;
  result.reserve(buttons->size());
  // taken returns a temporary, so the rvalue toChatButton runs in both cases. A const record costs
  // one copy of the button, a handed-over one only moves.
  for (auto& button : *buttons) result.push_back(taken(button).toChatButton());
  return result;
}

// The message id serves the log line for a dropped image and nothing else.
template <class Images>
std::vector<ChatImage> chatImages(Images& images, const std::string& messageId) {
  std::vector<ChatImage> result;
  if (!images) return result;
  // An upper bound: dropped images leave the vector shorter. Three records with one bad address
  // give two images in their original order.
  result.reserve(images->size());
  for (auto& image : *images) {
    auto imageURL = urlFrom(image.imageURL);
    if (!imageURL) {
      // Reading the text after urlFrom is right only on this failed path; after a successful parse
      // it may have been moved out.
      logDroppedCarouselImage(messageId, image.imageURL);
      continue;
    }
    // Only the picture's own address is required. A link that does not parse leaves the image in
    // place without a link.
    result.push_back({
        .imageURL = std::move(*imageURL),
        .title = taken(image.title),
        .description = taken(image._description),
        .altText = taken(image.altText),
        .linkURL = image.linkURL ? urlFrom(*image.linkURL) : std::nullopt,
    });
  }
  return result;
}

// The members of a message as a record gives them: the record's own by
// reference, const when it is copied from, and the converted ones as values.
template <class Record>
struct MessageSource {
  // The ChatMessage constructor applies std::move to these members. Through T& that takes the
  // record's string; through const T& the same expression copies it.
  template <class T>
  using Ref = std::conditional_t<std::is_const_v<Record>, const T&, T&>;

  Ref<std::string> id;
  // Not set by chatMessageFrom, so the ChatMessage constructor falls back to the id: a record with
  // id m1 gets the persistent local id m1 as well, and keeps it if setId later changes the id.
  std::optional<std::string> persistentLocalId{};
  std::int64_t botId;
  Ref<std::string> chatSource;
  Ref<std::string> chatLanguageCode;
  Ref<std::string> text;
  std::vector<ChatButton> buttons;
  std::vector<ChatImage> imagesCarousel;
  std::vector<Attachment> attachments;
  std::optional<ImageCarouselSize> imageCarouselSize;
  std::optional<ExchangeType> exchangeType;
  ChatMessageSender sender;
  std::optional<platform::URL> videoSource;
  Ref<std::string> created;
  Date createdAsDate;
  std::optional<MessageFormatType> messageFormat;
  std::optional<HandlerType> handler;
  std::optional<ReplyType> replyType;
  std::optional<SystemDialogueCategoryType> systemDialogueCategory;
  std::optional<SystemDialogueMessageType> systemDialogueMessageType;
#define TALVIK_FIELD_REFERENCE(Type, member, ...) Ref<Type> member;
  // Each detail is a reference into the record, so holding this struct longer than the record
  // would leave them dangling.
  TALVIK_CHAT_MESSAGE_DETAILS(TALVIK_FIELD_REFERENCE)
#undef TALVIK_FIELD_REFERENCE
  bool isFromUser;
};

// `Record` is ChatMessageDTO (its strings are moved) or const ChatMessageDTO.
template <class Record>
std::shared_ptr<ChatMessage> chatMessageFrom(Record& dto,
                                             const std::optional<std::vector<AttachmentResponseDTO>>& attachments) {
  // Worked out once because it sets both the sender and isFromUser. A missing sender becomes
  // unknown, so such a message does not count as the user's.
  const auto messageSender = fromRawValueOrUnknown<ChatMessageSender>(dto.sender.value_or(""));
#define TALVIK_FIELD_AS_IS(Type, member, ...) .member = dto.member,
  // Designated initializers must follow the declaration order and are evaluated in it. The id is
  // only bound by reference here, so chatImages can still read dto.id for its log; the referenced
  // strings are taken later, inside makeFrom.
  return ChatMessage::makeFrom(MessageSource<Record>{
      .id = dto.id,
      .botId = dto.botId,
      .chatSource = dto.chatSource,
      .chatLanguageCode = dto.chatLanguageCode,
      .text = dto.message,
      .buttons = chatButtons(dto.buttons),
      .imagesCarousel = chatImages(dto.imageCarousel, dto.id),
      .attachments = attachmentsNamed(dto.attachmentIds, attachments),
      .imageCarouselSize = imageCarouselSizeForWidth(dto.imageCarouselSize),
      .exchangeType = caseOf<ExchangeType>(dto.exchangeType),
      .sender = messageSender,
      .videoSource = dto.videoSource ? urlFrom(*dto.videoSource) : std::nullopt,
      .created = dto.created,
      .createdAsDate = dto.createdAsDate,
      .messageFormat = caseOf<MessageFormatType>(dto.messageFormat),
      .handler = caseOf<HandlerType>(dto.handler),
      .replyType = caseOf<ReplyType>(dto.replyType),
      .systemDialogueCategory = caseOf<SystemDialogueCategoryType>(dto.systemDialogueCategory),
      .systemDialogueMessageType = caseOf<SystemDialogueMessageType>(dto.systemDialogueMessageType),
      TALVIK_CHAT_MESSAGE_DETAILS(TALVIK_FIELD_AS_IS).isFromUser = messageSender == ChatMessageSender::user,
  });
#undef TALVIK_FIELD_AS_IS
}

}  // namespace

std::shared_ptr<const ChatMessageDTO> ChatMessageDTO::decode(const Decoder& d) {
  // The object itself has to be created non-const: the const_cast in toChatMessage writes to it,
  // which would be undefined for an object created const.
  auto m = std::make_shared<ChatMessageDTO>();
  wireFields.decodeInto(d, *m);
  return m;
}

std::shared_ptr<ChatMessage> ChatMessageDTO::toChatMessage(
    const std::optional<std::vector<AttachmentResponseDTO>>& attachments) const {
  // The record is const in this member function, so its strings are copied and it can be converted
  // again.
  return chatMessageFrom(*this, attachments);
}

// The pointer comes by value, so a caller has to move it in for the strings to be taken. One that
// keeps its own pointer raises the count to at least 2 and gets a copying conversion.
std::shared_ptr<ChatMessage> ChatMessageDTO::toChatMessage(
    std::shared_ptr<const ChatMessageDTO> record,
    const std::optional<std::vector<AttachmentResponseDTO>>& attachments) {
  // Records are made non-const by decode and only shared as const, so the
  // last holder may take their strings.
  if (record.use_count() == 1) return chatMessageFrom(const_cast<ChatMessageDTO&>(*record), attachments);
  return chatMessageFrom(*record, attachments);
}

// The log shows the texts as received, not the cases they map to, so a kind that matches no case
// can still be read there.
std::string ChatMessageDTO::description() const { return wireFields.describe(*this, "ChatMessageDTO", logOrder); }

}  // namespace talvik
