#pragma once

#include "Talvik/core/CaseError.hpp"

#include <cstdint>

namespace talvik {

enum class AttachmentErrorCase : std::uint8_t {
  googleUploadFailed = 0,  // the storage endpoint did not take the bytes
  invalidFormat = 1,       // a file kind the chat does not accept
  invalidUploadURL = 2,    // the backend gave no usable upload URL
  networkConnection = 3,
  rejected = 4,      // the backend announced no attachment to upload to
  fileTooLarge = 5,  // larger than AttachmentRequest::maximumPayloadSize; nothing was sent
};

// Failures of an attachment upload.
struct AttachmentError : CaseError<AttachmentError, AttachmentErrorCase> {
  static constexpr const char* caseNames[] = {"googleUploadFailed", "invalidFormat", "invalidUploadURL",
                                              "networkConnection",  "rejected",      "fileTooLarge"};
  static constexpr Case fallbackCase = Case::rejected;

  using CaseError::CaseError;
};

}  // namespace talvik
