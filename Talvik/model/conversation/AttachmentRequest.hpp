#pragma once

#include "Talvik/model/conversation/FileFormat.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace talvik {

// One file the user picked for upload.
struct AttachmentRequest {
  std::vector<std::uint8_t> payload{};
  std::string filename{};
  FileFormat format = FileFormat::unsupported;

  friend bool operator==(const AttachmentRequest&, const AttachmentRequest&) = default;
  std::size_t hashValue() const;
};

}  // namespace talvik

template <>
struct std::hash<talvik::AttachmentRequest> {
  std::size_t operator()(const talvik::AttachmentRequest& request) const { return request.hashValue(); }
};
