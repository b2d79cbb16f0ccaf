#include "Talvik/model/conversation/LatestMessageDTO.hpp"

namespace talvik {

LatestMessageDTO LatestMessageDTO::decode(const platform::coding::Decoder& d) {
  return {
      .chatMessages = d.required<std::vector<std::shared_ptr<const ChatMessageDTO>>>("chatMessages"),
      .takenOver = d.optional<bool>("takenOver"),
      .requestedTakeover = d.optional<bool>("requestedTakeover"),
      .buttonClicks = d.required<std::vector<ChatButtonDTO>>("buttonClicks"),
      .attachments = d.optional<std::vector<AttachmentResponseDTO>>("attachments"),
      .supportsAttachments = d.optional<bool>("supports_attachments"),
  };
}

std::string LatestMessageDTO::description() const {
  // This one ends its last line with a comma too.
  using platform::coding::describe;
  return "LatestMessageDTO(\n takenOver: " + describe(takenOver) + ",\n requestedTakeover: " +
         describe(requestedTakeover) + ",\n)";
}

}  // namespace talvik
