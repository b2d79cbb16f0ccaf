#include "Talvik/model/settings/MaintenanceAlert.hpp"

#include "platform/coding/Decoder.hpp"
#include "platform/coding/Encoder.hpp"

namespace talvik {

using platform::coding::Decoder;
using platform::coding::Encoder;

MaintenanceAlert MaintenanceAlert::decode(const Decoder& decoder) {
    MaintenanceAlert value;
    value.alertEnabled = decoder.optional<bool>("alert_enabled");
    value.linkText = decoder.optional<PerLanguageText>("link_text");
    value.linkLocation = decoder.optional<PerLanguageText>("link_location");
    value.textContent = decoder.optional<PerLanguageText>("text_content");
    return value;
}

void MaintenanceAlert::encode(Encoder& encoder) const {
    encoder.setIfPresent("alert_enabled", alertEnabled);
    encoder.setIfPresent("link_text", linkText);
    encoder.setIfPresent("link_location", linkLocation);
    encoder.setIfPresent("text_content", textContent);
}

}  // namespace talvik
