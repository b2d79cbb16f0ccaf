#pragma once

#include "Talvik/model/conversation/FileFormat.hpp"
#include "Talvik/model/settings/Hashing.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace talvik {

// One file the user picked for upload.
struct AttachmentRequest {
  // The largest payload the chat takes; every upload path refuses a larger one.
  static constexpr std::size_t maximumPayloadSize = 25 * 1024 * 1024;
  static constexpr const char* payloadTooLargeText = "The file is too large. Files of up to 25 MB can be sent.";

  std::vector<std::uint8_t> payload{};
  std::string filename{};
  FileFormat format = FileFormat::unsupported;

  friend bool operator==(const AttachmentRequest&, const AttachmentRequest&) = default;
  std::size_t hashValue() const;
};

}  // namespace talvik

template <>
struct std::hash<talvik::AttachmentRequest> : talvik::hashing::ByHashValue<talvik::AttachmentRequest> {};
