/*
 * Defines equality and a matching hash for attachment cell states by visiting the variant's
 * payloads.
 */
#include "Talvik/client/AttachmentCellState.hpp"

namespace talvik {

namespace {

struct PayloadEquality {
  bool operator()(const AttachmentCellState::Content& a, const AttachmentCellState::Content& b) const {
    return a.attachment == b.attachment;
  }
  bool operator()(const AttachmentCellState::Uploading& a, const AttachmentCellState::Uploading& b) const {
    return a.previewImage == b.previewImage;
  }
  bool operator()(const AttachmentCellState::UploadFailed& a, const AttachmentCellState::UploadFailed& b) const {
    return a.retryRequest == b.retryRequest;
  }
  // Catches pairs of different cases; for equal cases the exact overloads above win over the
  // template.
  template <class A, class B>
  bool operator()(const A&, const B&) const {
    return false;
  }
};

struct PayloadHash {
  std::size_t operator()(const AttachmentCellState::Content& c) const { return c.attachment.hashValue(); }
  std::size_t operator()(const AttachmentCellState::Uploading& u) const {
    // Hashes the pointer, in line with equality by identity; two uploads without a preview are
    // equal.
    return std::hash<const void*>{}(u.previewImage.get());
  }
  std::size_t operator()(const AttachmentCellState::UploadFailed& f) const { return f.retryRequest.hashValue(); }
};

}  // namespace

bool operator==(const AttachmentCellState& lhs, const AttachmentCellState& rhs) {
  return std::visit(PayloadEquality{}, lhs.value, rhs.value);
}

// Mixing in the case index separates equal payload hashes: 5 becomes 155 for Content, 156 for
// Uploading and 157 for UploadFailed.
std::size_t AttachmentCellState::hashValue() const { return std::visit(PayloadHash{}, value) * 31 + value.index(); }

}  // namespace talvik
