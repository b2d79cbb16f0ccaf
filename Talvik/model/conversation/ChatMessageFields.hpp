#pragma once

// The fields the message types share, each listed once. They are lists, not a
// base struct, because callers build ChatMessage::Fields and
// ExternalChatMessage with designated initializers, which cannot name a
// member of a base. Each list calls FIELD(Type, member[, wire key]).

// Carried unchanged from the wire record (ChatMessageDTO) into ChatMessage and
// its Fields, in decoding order.
#define TALVIK_CHAT_MESSAGE_DETAILS(FIELD)                                                         \
  FIELD(std::optional<std::string>, sessionId, "session_id")                                       \
  FIELD(std::optional<std::string>, exchangeID, "exchange_id")                                     \
  FIELD(std::optional<std::string>, chatId, "chat_id")                                             \
  FIELD(std::optional<bool>, fromBot, "from_bot")                                                  \
  FIELD(std::optional<bool>, isFollowup, "is_followup")                                            \
  FIELD(std::optional<bool>, fromWebhook, "from_webhook")                                          \
  FIELD(std::optional<bool>, agentJoined, "agent_joined")                                          \
  FIELD(std::optional<std::string>, name, "name")                                                  \
  FIELD(std::optional<std::string>, avatar, "avatar")                                              \
  FIELD(std::optional<bool>, chatbubbleHideInputField, "chatbubble_hide_input_field")              \
  FIELD(std::optional<std::string>, replyToId, "reply_to_id")                                      \
  FIELD(std::optional<std::string>, replyToMessage, "reply_to_message")                            \
  FIELD(std::optional<std::string>, skillSubscriptionId, "skill_subscription_id")                  \
  FIELD(std::optional<bool>, duringBusinessHours, "during_business_hours")                         \
  FIELD(std::optional<std::string>, title, "title")                                                \
  FIELD(std::optional<std::string>, parentExchangeId, "parent_exchange_id")                        \
  FIELD(std::optional<bool>, handoverRequestWhenTriggered, "handover_request_when_triggered")      \
  FIELD(std::optional<bool>, triggeredChatStart, "triggered_chat_start")                           \
  FIELD(std::shared_ptr<FormDTO>, form, "form") /* shared, not copied; null when none */           \
  FIELD(std::optional<std::int64_t>, v, "__v")                                                     \
  FIELD(std::optional<std::vector<ChatMessageReference>>, messageReferences, "message_references") \
  FIELD(std::optional<std::string>, eventMessage, "event_message")

// What ChatMessage shows and ExternalChatMessage hands to the host as it is.
#define TALVIK_CHAT_MESSAGE_CONTENT(FIELD)                   \
  FIELD(std::optional<std::string>, text)                    \
  FIELD(std::vector<ChatButton>, buttons)                    \
  FIELD(std::vector<ChatImage>, imagesCarousel)              \
  FIELD(std::vector<Attachment>, attachments)                \
  FIELD(std::optional<ImageCarouselSize>, imageCarouselSize) \
  FIELD(std::optional<ExchangeType>, exchangeType)

// Expansions for the lists above.
#define TALVIK_FIELD_MEMBER(Type, member, ...) Type member{};
#define TALVIK_FIELD_CONST_MEMBER(Type, member, ...) const Type member;
#define TALVIK_FIELD_MOVED_FROM_F(Type, member, ...) member(std::move(f.member)),
