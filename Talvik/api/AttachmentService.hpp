/*
 * Puts attachment uploads behind an abstract interface, so that a caller can be given another
 * implementation. The concrete service holds a shared, read-only HTTP client, made by default when
 * none is passed, and answers an upload with a promise.
 */
#pragma once

#include <memory>

#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/core/Promise.hpp"
#include "Talvik/model/conversation/AttachmentRequest.hpp"
#include "Talvik/model/conversation/AttachmentUploadContext.hpp"
#include "Talvik/model/conversation/AttachmentUploadResponse.hpp"

namespace talvik {

class AttachmentServiceProtocol {
public:
  // Virtual, so that deleting an implementation through an interface pointer runs the derived
  // destructor.
  virtual ~AttachmentServiceProtocol() = default;
  virtual Promise<AttachmentUploadResponse> uploadFile(const AttachmentRequest& request,
                                                       const AttachmentUploadContext& context) = 0;
};

// What the chat screen hands its presenter for uploads; the requests
// themselves go through the ChatAPI calls.
class AttachmentService final : public AttachmentServiceProtocol {
public:
  explicit AttachmentService(std::shared_ptr<const HTTPClientProtocol> client = std::make_shared<const HTTPClient>())
      : httpClient(std::move(client)) {}

  const std::shared_ptr<const HTTPClientProtocol> httpClient;

  Promise<AttachmentUploadResponse> uploadFile(const AttachmentRequest& request,
                                               const AttachmentUploadContext& context) override;
};

}  // namespace talvik
