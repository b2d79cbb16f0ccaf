#pragma once

#include "Talvik/model/conversation/AttachmentResponseDTO.hpp"
#include "Talvik/model/conversation/ChatButtonDTO.hpp"
#include "Talvik/model/conversation/ChatMessageDTO.hpp"
#include "platform/coding/Coding.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvik {

// Answer of "latest". Its keys are camelCase but for "supports_attachments".
struct LatestMessageDTO {
  std::vector<std::shared_ptr<const ChatMessageDTO>> chatMessages{};
  std::optional<bool> takenOver{};
  std::optional<bool> requestedTakeover{};
  std::vector<ChatButtonDTO> buttonClicks{};
  std::optional<std::vector<AttachmentResponseDTO>> attachments{};
  std::optional<bool> supportsAttachments{};

  static LatestMessageDTO decode(const platform::coding::Decoder& decoder);
  // Only the two hand-over flags.
  std::string description() const;
};

}  // namespace talvik
