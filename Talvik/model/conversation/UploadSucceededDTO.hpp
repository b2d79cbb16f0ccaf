/*
 * Reports which attachments finished uploading and, where known, the message and exchange they
 * belong to.
 */
#pragma once

#include "platform/coding/Coding.hpp"

#include <optional>
#include <string>
#include <vector>

namespace talvik {

// Body of "attachment/uploads-complete".
struct UploadSucceededDTO {
  std::vector<std::string> attachmentIds{};
  // The temporary and the final message id are independent members; nothing here demands that
  // either be set.
  std::optional<std::string> temporaryChatMessageId{};
  std::optional<std::string> chatMessageId{};
  std::optional<std::string> exchangeId{};

  void encode(platform::coding::Encoder& encoder) const;
  std::string description() const;
  friend bool operator==(const UploadSucceededDTO&, const UploadSucceededDTO&) = default;
};

}  // namespace talvik
