/*
 * Fills a StyleDTO from JSON by running one constant table of wire names and member pointers. The
 * texts are stored as they arrive; no colour is parsed here.
 */
#include "Talvik/model/settings/StyleDTO.hpp"

#include "Talvik/model/FieldTable.hpp"
#include "platform/coding/Decoder.hpp"

namespace talvik {

using platform::coding::Decoder;

// Members drop the `color_` prefix of the wire name, so `color_header_text` fills `headerText`;
// the image entry at the end has no such prefix. Each member has the same type, so the compiler
// cannot notice two swapped entries: exchanging `color_input_text` and `color_input_background`
// would build and merely show the wrong colours.
constexpr auto styleDTOFields = fields::table<StyleDTO>(
    fields::field("color_chat_log_elements", &StyleDTO::chatLogElements),
    fields::field("color_button_background", &StyleDTO::buttonBackground),
    fields::field("color_bubble_button_background", &StyleDTO::bubbleButtonBackground),
    fields::field("color_button_text", &StyleDTO::buttonText), fields::field("color_background", &StyleDTO::background),
    fields::field("color_header_background", &StyleDTO::headerBackground),
    fields::field("color_header_text", &StyleDTO::headerText),
    fields::field("color_input_background", &StyleDTO::inputBackground),
    fields::field("color_input_text", &StyleDTO::inputText),
    fields::field("color_user_message_background", &StyleDTO::userMessageBackground),
    fields::field("color_user_message_text_color", &StyleDTO::userMessageTextColor),
    fields::field("color_bot_message_background", &StyleDTO::botMessageBackground),
    fields::field("color_bot_message_text_color", &StyleDTO::botMessageTextColor),
    fields::field("color_button_outline", &StyleDTO::buttonOutline),
    fields::field("color_chatbubble_text", &StyleDTO::chatBubbleText),
    fields::field("color_global_icons_button_background", &StyleDTO::globalIconsButtonBackground),
    fields::field("color_panel_background", &StyleDTO::panelBackground),
    fields::field("color_secondary_button_background", &StyleDTO::secondaryButtonBackground),
    fields::field("chatbubble_icon_avatar_image", &StyleDTO::chatBubbleIconAvatarImage));

// A member without an entry in the table stays empty after this call.
StyleDTO StyleDTO::decode(const Decoder& decoder) { return styleDTOFields.decode(decoder); }

}  // namespace talvik
