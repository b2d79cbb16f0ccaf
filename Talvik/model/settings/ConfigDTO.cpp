/*
 * Maps the eight sections of the settings document onto the record in one table. Only decoding is
 * offered.
 */
#include "Talvik/model/settings/ConfigDTO.hpp"

#include "Talvik/model/FieldTable.hpp"
#include "platform/coding/Decoder.hpp"

namespace talvik {

using platform::coding::Decoder;

// Each entry's member type decides how its section is read; "chatbubble", for example, ends in a
// ChatBubbleDTO, whose own table lists the keys inside.
constexpr auto configDTOFields = fields::table<ConfigDTO>(
    fields::field("settings", &ConfigDTO::settings), fields::field("style", &ConfigDTO::style),
    fields::field("text", &ConfigDTO::text), fields::field("maintenance_alert", &ConfigDTO::maintenanceAlert),
    fields::field("notifications", &ConfigDTO::notifications), fields::field("welcome_page", &ConfigDTO::welcomePage),
    fields::field("chatbubble", &ConfigDTO::chatBubble), fields::field("feedback_form", &ConfigDTO::feedbackForm));

ConfigDTO ConfigDTO::decode(const Decoder& decoder) { return configDTOFields.decode(decoder); }

}  // namespace talvik
