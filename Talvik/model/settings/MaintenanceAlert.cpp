/*
 * Reads and writes the maintenance notice through a single table of keys.
 */
#include "Talvik/model/settings/MaintenanceAlert.hpp"

#include "Talvik/model/FieldTable.hpp"
#include "platform/coding/Decoder.hpp"
#include "platform/coding/Encoder.hpp"

namespace talvik {

using platform::coding::Decoder;
using platform::coding::Encoder;

// decode and encode share these rows, so renaming a key changes what is read and what is written
// together. A member without a row would be lost in both directions.
constexpr auto maintenanceAlertFields =
    fields::table<MaintenanceAlert>(fields::field("alert_enabled", &MaintenanceAlert::alertEnabled),
                                    fields::field("link_text", &MaintenanceAlert::linkText),
                                    fields::field("link_location", &MaintenanceAlert::linkLocation),
                                    fields::field("text_content", &MaintenanceAlert::textContent));

MaintenanceAlert MaintenanceAlert::decode(const Decoder& decoder) { return maintenanceAlertFields.decode(decoder); }

void MaintenanceAlert::encode(Encoder& encoder) const { maintenanceAlertFields.encode(encoder, *this); }

}  // namespace talvik
