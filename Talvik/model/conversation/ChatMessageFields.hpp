#pragma once

// The fields the message types share, each listed once. They are lists, not a
// base struct, because callers build ChatMessage::Fields and
// ExternalChatMessage with designated initializers, which cannot name a
// member of a base. Each list calls FIELD(Type, member[, wire key, storage]).

// Carried unchanged from the wire record (ChatMessageDTO) into ChatMessage and
// its Fields, in decoding order. The storage says where ChatMessage keeps the
// field: `held` in the message itself, `rare` in its extras, which only the
// few messages that set one of them allocate.
#define TALVIK_CHAT_MESSAGE_DETAILS(FIELD)                                                               \
  FIELD(std::optional<std::string>, sessionId, "session_id", held)                                       \
  FIELD(std::optional<std::string>, exchangeID, "exchange_id", held)                                     \
  FIELD(std::optional<std::string>, chatId, "chat_id", held)                                             \
  FIELD(std::optional<bool>, fromBot, "from_bot", held)                                                  \
  FIELD(std::optional<bool>, isFollowup, "is_followup", held)                                            \
  FIELD(std::optional<bool>, fromWebhook, "from_webhook", held)                                          \
  FIELD(std::optional<bool>, agentJoined, "agent_joined", held)                                          \
  FIELD(std::optional<std::string>, name, "name", rare)                                                  \
  FIELD(std::optional<std::string>, avatar, "avatar", rare)                                              \
  FIELD(std::optional<bool>, chatbubbleHideInputField, "chatbubble_hide_input_field", held)              \
  FIELD(std::optional<std::string>, replyToId, "reply_to_id", rare)                                      \
  FIELD(std::optional<std::string>, replyToMessage, "reply_to_message", rare)                            \
  FIELD(std::optional<std::string>, skillSubscriptionId, "skill_subscription_id", rare)                  \
  FIELD(std::optional<bool>, duringBusinessHours, "during_business_hours", held)                         \
  FIELD(std::optional<std::string>, title, "title", rare)                                                \
  FIELD(std::optional<std::string>, parentExchangeId, "parent_exchange_id", rare)                        \
  FIELD(std::optional<bool>, handoverRequestWhenTriggered, "handover_request_when_triggered", held)      \
  FIELD(std::optional<bool>, triggeredChatStart, "triggered_chat_start", held)                           \
  FIELD(std::shared_ptr<FormDTO>, form, "form", held) /* shared, not copied; null when none */           \
  FIELD(std::optional<std::int64_t>, v, "__v", held)                                                     \
  FIELD(std::optional<std::vector<ChatMessageReference>>, messageReferences, "message_references", rare) \
  FIELD(std::optional<std::string>, eventMessage, "event_message", rare)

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

// Expansions for the details by storage: the tokens after the storage are kept
// only where it matches.
#define TALVIK_IN_MESSAGE_held(...) __VA_ARGS__
#define TALVIK_IN_MESSAGE_rare(...)
#define TALVIK_IN_EXTRAS_held(...)
#define TALVIK_IN_EXTRAS_rare(...) __VA_ARGS__
#define TALVIK_FIELD_HELD_CONST_MEMBER(Type, member, key, storage) TALVIK_IN_MESSAGE_##storage(const Type member;)
#define TALVIK_FIELD_HELD_MOVED_FROM_F(Type, member, key, storage) \
  TALVIK_IN_MESSAGE_##storage(member(std::move(f.member)), )
#define TALVIK_FIELD_EXTRAS_MEMBER(Type, member, key, storage) TALVIK_IN_EXTRAS_##storage(Type member{};)
#define TALVIK_FIELD_EXTRAS_ACCESSOR(Type, member, key, storage) \
  TALVIK_IN_EXTRAS_##storage(const Type& member() const { return extras().member; })
#define TALVIK_FIELD_EXTRAS_MOVED_FROM_F(Type, member, key, storage) \
  TALVIK_IN_EXTRAS_##storage(.member = std::move(f.member), )
#define TALVIK_FIELD_EXTRAS_SET_IN_F(Type, member, key, storage) TALVIK_IN_EXTRAS_##storage(|| f.member)
