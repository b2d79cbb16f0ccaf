#pragma once

#include "Talvik/model/WireCases.hpp"

// The enumerations a message, its buttons and attachments carry, with their wire texts.

namespace talvik {

// Who sent a message or an attachment; any other wire text is unknown.
enum class ChatMessageSender { agent, bot, system, unknown, user, webhook, external };

// Public vocabulary for the host; it has no webhook or external sender.
enum class ExternalChatMessageSender { agent, bot, system, unknown, user };

// The kind of exchange a message belongs to; an unmatched wire text leaves the field absent.
enum class ExchangeType { dialogue, fallback, greeting, systemDialogue, userSays };

// Public vocabulary for the host; the projection of a message keeps the internal
// ExchangeType. Note the underscore in "system_dialogue".
enum class ExternalExchangeType { dialogue, fallback, greeting, systemDialogue, userSays };

// The handler of a message.
enum class HandlerType { greeting };

// The reply type of a message.
enum class ReplyType { standard };

// The format of a message text.
enum class MessageFormatType { txt, html };

// The category of a system dialogue.
enum class SystemDialogueCategoryType { takeover };

// The event a system dialogue reports.
enum class SystemDialogueMessageType { request, start, end, cancel, liveTranslationStart, liveTranslationEnd };

// The kind of a message button; a wire button of any other kind is unknown.
enum class ButtonType {
  abortFollowup,
  dialogueTrigger,
  email,
  link,
  phone,
  quickReply,
  suggestionDialogueTrigger,
  takeoverRequest,
  unknown,
  uploadAttachment
};

// The processing state the backend reports for an attachment.
enum class AttachmentStatus { clean, error, processing, unknown };

}  // namespace talvik

template <>
struct platform::coding::RawValues<talvik::ChatMessageSender>
    : talvik::WireCases<talvik::ChatMessageSender, "agent bot system unknown=unknown user webhook external",
                        WireSpelling::upperCase, UnknownRawValue::unknownCase> {};

template <>
struct platform::coding::RawValues<talvik::ExternalChatMessageSender>
    : NamedCases<talvik::ExternalChatMessageSender, "agent bot system unknown=unknown user", WireSpelling::upperCase> {
};

template <>
struct platform::coding::RawValues<talvik::ExchangeType>
    : talvik::WireCases<talvik::ExchangeType, "dialogue fallback greeting systemDialogue=system-dialogue userSays",
                        WireSpelling::snakeCase, UnknownRawValue::absent> {};

template <>
struct platform::coding::RawValues<talvik::ExternalExchangeType>
    : NamedCases<talvik::ExternalExchangeType, "dialogue fallback greeting systemDialogue userSays",
                 WireSpelling::snakeCase> {};

template <>
struct platform::coding::RawValues<talvik::HandlerType>
    : talvik::WireCases<talvik::HandlerType, "greeting", WireSpelling::upperCase, UnknownRawValue::absent> {};

template <>
struct platform::coding::RawValues<talvik::ReplyType>
    : talvik::WireCases<talvik::ReplyType, "standard", WireSpelling::upperCase, UnknownRawValue::absent> {};

template <>
struct platform::coding::RawValues<talvik::MessageFormatType>
    : talvik::WireCases<talvik::MessageFormatType, "txt html", WireSpelling::asNamed, UnknownRawValue::absent> {};

template <>
struct platform::coding::RawValues<talvik::SystemDialogueCategoryType>
    : talvik::WireCases<talvik::SystemDialogueCategoryType, "takeover", WireSpelling::asNamed,
                        UnknownRawValue::absent> {};

template <>
struct platform::coding::RawValues<talvik::SystemDialogueMessageType>
    : talvik::WireCases<talvik::SystemDialogueMessageType,
                        "request start end cancel liveTranslationStart liveTranslationEnd", WireSpelling::snakeCase,
                        UnknownRawValue::absent> {};

template <>
struct platform::coding::RawValues<talvik::ButtonType>
    : talvik::WireCases<
          talvik::ButtonType,
          "abortFollowup dialogueTrigger email link phone quickReply suggestionDialogueTrigger takeoverRequest "
          "unknown uploadAttachment",
          WireSpelling::snakeCase, UnknownRawValue::unknownCase> {};

template <>
struct platform::coding::RawValues<talvik::AttachmentStatus>
    : talvik::WireCases<talvik::AttachmentStatus, "clean error processing unknown=unknown", WireSpelling::upperCase,
                        UnknownRawValue::unknownCase> {};
