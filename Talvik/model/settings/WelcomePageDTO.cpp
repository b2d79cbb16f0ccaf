#include "Talvik/model/settings/WelcomePageDTO.hpp"

#include "platform/coding/Decoder.hpp"
#include "platform/coding/Encoder.hpp"

namespace talvik {

using platform::coding::Decoder;
using platform::coding::Encoder;

WelcomePageDTO WelcomePageDTO::decode(const Decoder& decoder) {
    WelcomePageDTO value;
    value.welcomePageEnabled = decoder.optional<bool>("welcome_page_enabled");
    value.backgroundImage = decoder.optional<std::string>("background_image");
    value.logo = decoder.optional<std::string>("logo");
    value.heading = decoder.optional<PerLanguageText>("heading");
    value.subheading = decoder.optional<PerLanguageText>("subheading");
    value.buttonText = decoder.optional<PerLanguageText>("button_text");
    return value;
}

void WelcomePageDTO::encode(Encoder& encoder) const {
    encoder.setIfPresent("welcome_page_enabled", welcomePageEnabled);
    encoder.setIfPresent("background_image", backgroundImage);
    encoder.setIfPresent("logo", logo);
    encoder.setIfPresent("heading", heading);
    encoder.setIfPresent("subheading", subheading);
    encoder.setIfPresent("button_text", buttonText);
}

}  // namespace talvik
