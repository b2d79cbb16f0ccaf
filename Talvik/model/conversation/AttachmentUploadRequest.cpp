/*
 * Builds the announcement that precedes an upload and writes it as a request body. A picked file
 * and the place its upload started go in; one file entry and, depending on that place, a temporary
 * message id come out.
 */
#include "Talvik/model/conversation/AttachmentUploadRequest.hpp"

#include "Talvik/model/FieldTable.hpp"
#include "platform/foundation/UUID.hpp"

namespace talvik {

namespace {

constexpr auto wireFields = fields::table<AttachmentUploadRequest>(
    fields::field("attachments", &AttachmentUploadRequest::attachments),
    fields::field("temporaryChatMessageId", &AttachmentUploadRequest::temporaryChatMessageID)
        .named("temporaryChatMessageID"));

}  // namespace

std::optional<AttachmentUploadRequest> AttachmentUploadRequest::announcing(const AttachmentRequest& request,
                                                                           const AttachmentUploadContext& context) {
  if (request.format == FileFormat::unsupported) return std::nullopt;
  // The size is divided as an integer before it becomes a double, so it is rounded down: 1536
  // bytes give 1, and fewer than 1024 give 0.
  AttachmentUploadDTO file{
      .name = request.filename,
      .type = std::string(mimeType(request.format)),
      .status = AttachmentStatus::processing,
      .sender = ChatMessageSender::user,
      .temporaryID = platform::UUID::make().lowercaseString(),
      .sizeKB = static_cast<double>(request.payload.size() / 1024),
  };
  std::optional<std::string> temporaryChatMessageID;
  // A form's upload belongs to a message that already has an id. Only the kind of context is
  // looked at here; the ids it holds are not used.
  if (!context.isForm()) temporaryChatMessageID = platform::UUID::make().lowercaseString();
  return AttachmentUploadRequest{{std::move(file)}, std::move(temporaryChatMessageID)};
}

void AttachmentUploadRequest::encode(platform::coding::Encoder& encoder) const { wireFields.encode(encoder, *this); }

std::string AttachmentUploadRequest::description() const {
  return wireFields.describe(*this, "AttachmentUploadRequest");
}

}  // namespace talvik
