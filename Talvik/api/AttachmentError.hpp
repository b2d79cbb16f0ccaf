#pragma once

#include <cstdint>
#include <exception>

namespace talvik {

// Failures of an attachment upload.
struct AttachmentError : std::exception {
  enum class Case : std::uint8_t {
    googleUploadFailed = 0,  // the storage endpoint did not take the bytes
    invalidFormat = 1,       // a file kind the chat does not accept
    invalidUploadURL = 2,    // the backend gave no usable upload URL
    networkConnection = 3,
    rejected = 4,      // the backend announced no attachment to upload to
    fileTooLarge = 5,  // larger than AttachmentRequest::maximumPayloadSize; nothing was sent
  };

  Case errorCase;

  explicit AttachmentError(Case c) : errorCase(c) {}

  const char* what() const noexcept override {
    switch (errorCase) {
      case Case::googleUploadFailed: return "googleUploadFailed";
      case Case::invalidFormat: return "invalidFormat";
      case Case::invalidUploadURL: return "invalidUploadURL";
      case Case::networkConnection: return "networkConnection";
      case Case::rejected: return "rejected";
      case Case::fileTooLarge: return "fileTooLarge";
    }
    return "rejected";
  }
  friend bool operator==(const AttachmentError& a, const AttachmentError& b) { return a.errorCase == b.errorCase; }
};

}  // namespace talvik
