/*
 * Fills a TextDTO from JSON by running one constant table of wire names and member pointers. Each
 * entry leads to a text per language, and choosing a language is left to the code that uses the
 * result.
 */
#include "Talvik/model/settings/TextDTO.hpp"

#include "Talvik/model/FieldTable.hpp"
#include "platform/coding/Decoder.hpp"

namespace talvik {

using platform::coding::Decoder;

// Most members are the wire name in camel case, such as `cancel_chat_text` and `cancelChatText`.
// The two selector buttons differ: their wire names start with `ios_`, which the members drop, so
// searching the code for `iosFileSelectorButton` finds nothing. All members share one type, which
// means a swapped pair, say `leave_queue_text` and `leave_queue_link`, would still build and put
// the wrong words on screen. To add a text, declare the member and give it an entry here.
constexpr auto textDTOFields = fields::table<TextDTO>(
    fields::field("cancel_button", &TextDTO::cancelButton), fields::field("cancel_chat_text", &TextDTO::cancelChatText),
    fields::field("cancel_chat_button", &TextDTO::cancelChatButton),
    fields::field("change_language_button", &TextDTO::changeLanguageButton),
    fields::field("change_language_text", &TextDTO::changeLanguageText),
    fields::field("chat_deleted_header", &TextDTO::chatDeletedHeader),
    fields::field("chat_deleted_text", &TextDTO::chatDeletedText),
    fields::field("confirm_action_button", &TextDTO::confirmActionButton),
    fields::field("delete_button", &TextDTO::deleteButton), fields::field("delete_text", &TextDTO::deleteText),
    fields::field("download_button", &TextDTO::downloadButton),
    fields::field("download_format_text", &TextDTO::downloadFormatText),
    fields::field("ios_file_selector_button", &TextDTO::fileSelectorButton),
    fields::field("ios_photo_selector_button", &TextDTO::photoSelectorButton),
    fields::field("placeholder", &TextDTO::placeholder), fields::field("settings_button", &TextDTO::settingsButton),
    fields::field("settings_header", &TextDTO::settingsHeader),
    fields::field("start_over_button", &TextDTO::startOverButton),
    fields::field("upload_file_failed", &TextDTO::uploadFileFailed),
    fields::field("upload_file_subtext", &TextDTO::uploadFileSubtext),
    fields::field("upload_file_text", &TextDTO::uploadFileText),
    fields::field("agent_joined_text", &TextDTO::agentJoinedText),
    fields::field("agent_left_text", &TextDTO::agentLeftText),
    fields::field("handover_queue_text", &TextDTO::handoverQueueText),
    fields::field("handover_queue_link", &TextDTO::handoverQueueLink),
    fields::field("takeover_queue_text", &TextDTO::takeoverQueueText),
    fields::field("takeover_queue_link", &TextDTO::takeoverQueueLink),
    fields::field("leave_queue_text", &TextDTO::leaveQueueText),
    fields::field("leave_queue_link", &TextDTO::leaveQueueLink),
    fields::field("chatting_with_agent_text", &TextDTO::chattingWithAgentText),
    fields::field("user_end_handover_button_text", &TextDTO::userEndHandoverButtonText),
    fields::field("user_end_handover_modal_title_text", &TextDTO::userEndHandoverModalTitleText),
    fields::field("user_end_handover_modal_description_text", &TextDTO::userEndHandoverModalDescriptionText));

// Runs the whole table in one call and returns a value, so no half-filled object is visible to the
// caller.
TextDTO TextDTO::decode(const Decoder& decoder) { return textDTOFields.decode(decoder); }

}  // namespace talvik
