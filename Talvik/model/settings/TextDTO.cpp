#include "Talvik/model/settings/TextDTO.hpp"

#include "platform/coding/Decoder.hpp"

namespace talvik {

using platform::coding::Decoder;

TextDTO TextDTO::decode(const Decoder& decoder) {
    TextDTO value;
    value.cancelButton = decoder.optional<PerLanguageText>("cancel_button");
    value.cancelChatText = decoder.optional<PerLanguageText>("cancel_chat_text");
    value.cancelChatButton = decoder.optional<PerLanguageText>("cancel_chat_button");
    value.changeLanguageButton = decoder.optional<PerLanguageText>("change_language_button");
    value.changeLanguageText = decoder.optional<PerLanguageText>("change_language_text");
    value.chatDeletedHeader = decoder.optional<PerLanguageText>("chat_deleted_header");
    value.chatDeletedText = decoder.optional<PerLanguageText>("chat_deleted_text");
    value.confirmActionButton = decoder.optional<PerLanguageText>("confirm_action_button");
    value.deleteButton = decoder.optional<PerLanguageText>("delete_button");
    value.deleteText = decoder.optional<PerLanguageText>("delete_text");
    value.downloadButton = decoder.optional<PerLanguageText>("download_button");
    value.downloadFormatText = decoder.optional<PerLanguageText>("download_format_text");
    value.fileSelectorButton = decoder.optional<PerLanguageText>("ios_file_selector_button");
    value.photoSelectorButton = decoder.optional<PerLanguageText>("ios_photo_selector_button");
    value.placeholder = decoder.optional<PerLanguageText>("placeholder");
    value.settingsButton = decoder.optional<PerLanguageText>("settings_button");
    value.settingsHeader = decoder.optional<PerLanguageText>("settings_header");
    value.startOverButton = decoder.optional<PerLanguageText>("start_over_button");
    value.uploadFileFailed = decoder.optional<PerLanguageText>("upload_file_failed");
    value.uploadFileSubtext = decoder.optional<PerLanguageText>("upload_file_subtext");
    value.uploadFileText = decoder.optional<PerLanguageText>("upload_file_text");
    value.agentJoinedText = decoder.optional<PerLanguageText>("agent_joined_text");
    value.agentLeftText = decoder.optional<PerLanguageText>("agent_left_text");
    value.handoverQueueText = decoder.optional<PerLanguageText>("handover_queue_text");
    value.handoverQueueLink = decoder.optional<PerLanguageText>("handover_queue_link");
    value.takeoverQueueText = decoder.optional<PerLanguageText>("takeover_queue_text");
    value.takeoverQueueLink = decoder.optional<PerLanguageText>("takeover_queue_link");
    value.leaveQueueText = decoder.optional<PerLanguageText>("leave_queue_text");
    value.leaveQueueLink = decoder.optional<PerLanguageText>("leave_queue_link");
    value.chattingWithAgentText = decoder.optional<PerLanguageText>("chatting_with_agent_text");
    value.userEndHandoverButtonText = decoder.optional<PerLanguageText>("user_end_handover_button_text");
    value.userEndHandoverModalTitleText = decoder.optional<PerLanguageText>("user_end_handover_modal_title_text");
    value.userEndHandoverModalDescriptionText = decoder.optional<PerLanguageText>("user_end_handover_modal_description_text");
    return value;
}

}  // namespace talvik
