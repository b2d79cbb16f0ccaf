/*
 * Passes an upload's request and context unchanged to ChatAPI::uploadFile and returns its promise;
 * no upload logic lives here.
 */
#include "Talvik/api/AttachmentService.hpp"

#include "Talvik/api/ChatAPI.hpp"

namespace talvik {

Promise<AttachmentUploadResponse> AttachmentService::uploadFile(const AttachmentRequest& request,
                                                                const AttachmentUploadContext& context) {
  return ChatAPI::uploadFile(request, context);
}

}  // namespace talvik
