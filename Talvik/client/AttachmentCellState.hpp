#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <variant>

#include "Talvik/model/conversation/Attachment.hpp"
#include "Talvik/model/conversation/AttachmentRequest.hpp"
#include "Talvik/model/settings/Hashing.hpp"
#include "platform/graphics/Image.hpp"

namespace talvik {

// What an attachment row shows: a delivered file, a file being uploaded (with
// its preview, when it is a picture) or an upload that failed and can be sent
// again.
struct AttachmentCellState {
  struct Content {
    Attachment attachment;
  };
  struct Uploading {
    std::shared_ptr<ui::Image> previewImage;  // null without a preview
  };
  struct UploadFailed {
    AttachmentRequest retryRequest;
  };

  std::variant<Content, Uploading, UploadFailed> value;

  static AttachmentCellState content(Attachment attachment) { return {Content{std::move(attachment)}}; }
  static AttachmentCellState uploading(std::shared_ptr<ui::Image> previewImage = nullptr) {
    return {Uploading{std::move(previewImage)}};
  }
  static AttachmentCellState uploadFailed(AttachmentRequest retryRequest) {
    return {UploadFailed{std::move(retryRequest)}};
  }

  // The case, then the payload; preview images compare as objects (by identity).
  friend bool operator==(const AttachmentCellState& lhs, const AttachmentCellState& rhs);
  std::size_t hashValue() const;
};

}  // namespace talvik

template <>
struct std::hash<talvik::AttachmentCellState> : talvik::hashing::ByHashValue<talvik::AttachmentCellState> {};
