#pragma once

#include "platform/coding/Coding.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace talvik {

// The backend's attachment record. Status and sender stay the texts received;
// they are mapped when an Attachment is built.
struct AttachmentResponseDTO {
  std::string name{};
  std::string type{};  // a MIME type
  std::string status{};
  std::string sender{};
  std::string temporaryID{};
  std::int64_t sizeKB = 0;
  std::string storagePath{};
  std::string id{};
  std::optional<std::string> uploadURL{};

  static AttachmentResponseDTO decode(const platform::coding::Decoder& decoder);
  std::string description() const;
  friend bool operator==(const AttachmentResponseDTO&, const AttachmentResponseDTO&) = default;
};

}  // namespace talvik
