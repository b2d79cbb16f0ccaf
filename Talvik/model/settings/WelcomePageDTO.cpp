/*
 * Reads and writes the welcome page through one shared field table, so both directions use the
 * same wire names.
 */
#include "Talvik/model/settings/WelcomePageDTO.hpp"

#include "Talvik/model/FieldTable.hpp"
#include "platform/coding/Decoder.hpp"
#include "platform/coding/Encoder.hpp"

namespace talvik {

using platform::coding::Decoder;
using platform::coding::Encoder;

// Changing a wire name here changes what is accepted and what is written at once. Data encoded
// earlier under the old name would then no longer match.
constexpr auto welcomePageDTOFields = fields::table<WelcomePageDTO>(
    fields::field("welcome_page_enabled", &WelcomePageDTO::welcomePageEnabled),
    fields::field("background_image", &WelcomePageDTO::backgroundImage), fields::field("logo", &WelcomePageDTO::logo),
    fields::field("heading", &WelcomePageDTO::heading), fields::field("subheading", &WelcomePageDTO::subheading),
    fields::field("button_text", &WelcomePageDTO::buttonText));

WelcomePageDTO WelcomePageDTO::decode(const Decoder& decoder) { return welcomePageDTOFields.decode(decoder); }

void WelcomePageDTO::encode(Encoder& encoder) const { welcomePageDTOFields.encode(encoder, *this); }

}  // namespace talvik
