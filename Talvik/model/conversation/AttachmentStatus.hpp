/*
 * Ties the attachment statuses to their texts through a table that the generic raw value code
 * looks up by enumeration type.
 */
#pragma once

#include "platform/coding/RawValues.hpp"

#include <array>

namespace talvik {

// The processing state the backend reports for an attachment.
enum class AttachmentStatus { clean, error, processing, unknown };

}  // namespace talvik

template <>
struct platform::coding::RawValues<talvik::AttachmentStatus> {
  using Entry = RawValue<talvik::AttachmentStatus>;
  static constexpr std::array table{
      Entry{talvik::AttachmentStatus::clean, "CLEAN", "clean"},
      Entry{talvik::AttachmentStatus::error, "ERROR", "error"},
      Entry{talvik::AttachmentStatus::processing, "PROCESSING", "processing"},
      Entry{talvik::AttachmentStatus::unknown, "unknown", "unknown"},
  };
  // A text without an entry reads as the unknown case instead of failing, so one new status does
  // not make a whole record unreadable.
  static constexpr UnknownRawValue onUnknown = UnknownRawValue::unknownCase;
  static constexpr talvik::AttachmentStatus unknownCase = talvik::AttachmentStatus::unknown;
};
