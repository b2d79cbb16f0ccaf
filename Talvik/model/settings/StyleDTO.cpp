#include "Talvik/model/settings/StyleDTO.hpp"

#include "platform/coding/Decoder.hpp"

namespace talvik {

using platform::coding::Decoder;

StyleDTO StyleDTO::decode(const Decoder& decoder) {
    StyleDTO value;
    value.chatLogElements = decoder.optional<std::string>("color_chat_log_elements");
    value.buttonBackground = decoder.optional<std::string>("color_button_background");
    value.bubbleButtonBackground = decoder.optional<std::string>("color_bubble_button_background");
    value.buttonText = decoder.optional<std::string>("color_button_text");
    value.background = decoder.optional<std::string>("color_background");
    value.headerBackground = decoder.optional<std::string>("color_header_background");
    value.headerText = decoder.optional<std::string>("color_header_text");
    value.inputBackground = decoder.optional<std::string>("color_input_background");
    value.inputText = decoder.optional<std::string>("color_input_text");
    value.userMessageBackground = decoder.optional<std::string>("color_user_message_background");
    value.userMessageTextColor = decoder.optional<std::string>("color_user_message_text_color");
    value.botMessageBackground = decoder.optional<std::string>("color_bot_message_background");
    value.botMessageTextColor = decoder.optional<std::string>("color_bot_message_text_color");
    value.buttonOutline = decoder.optional<std::string>("color_button_outline");
    value.chatBubbleText = decoder.optional<std::string>("color_chatbubble_text");
    value.globalIconsButtonBackground = decoder.optional<std::string>("color_global_icons_button_background");
    value.panelBackground = decoder.optional<std::string>("color_panel_background");
    value.secondaryButtonBackground = decoder.optional<std::string>("color_secondary_button_background");
    value.chatBubbleIconAvatarImage = decoder.optional<std::string>("chatbubble_icon_avatar_image");
    return value;
}

}  // namespace talvik
