/*
 * Splits a message into table rows and derives the text by which rows are compared and hashed.
 * Each kind of row has its own prefix, which keeps the rows of one message apart. Keys are
 * computed anew on each call from the shared message, so most of them change when the message's id
 * does.
 */
#include "Talvik/client/ChatRow.hpp"

namespace talvik {

namespace {

// The upload state is part of the key, so a row whose upload completes or fails becomes a
// different item for the table.
std::string attachmentStateKey(const AttachmentCellState& state) {
  struct Key {
    std::string operator()(const AttachmentCellState::Content& c) const { return "content-" + c.attachment.id; }
    std::string operator()(const AttachmentCellState::Uploading& u) const {
      return std::string("uploading-") + (u.previewImage ? "with-preview" : "no-preview");
    }
    std::string operator()(const AttachmentCellState::UploadFailed& f) const {
      return "upload-failed-" + f.retryRequest.filename;
    }
  };
  return std::visit(Key{}, state.value);
}

struct UniqueId {
  std::string operator()(const ChatRow::AttachmentRow& row) const {
    // Attachment a1 of message m1 gives "attachment-content-a1-m1"; without a message the last
    // part is "unknown". The other message rows dereference their message, which must not be null.
    return "attachment-" + attachmentStateKey(row.attachmentState) + "-" +
           (row.message ? row.message->id() : std::string("unknown"));
  }
  std::string operator()(const ChatRow::ButtonGroup& row) const { return "buttonGroup-" + row.message->id(); }
  std::string operator()(const ChatRow::ImageGroup& row) const {
    return "imageGroup-" + row.id + "-" + row.message->id();
  }
  std::string operator()(const ChatRow::Message& row) const {
    bool fromUser = row.message->sender == ChatMessageSender::user;
    // Built on the local id, which outlasts the change to the server's id, so a sent text keeps
    // its row when the answer arrives.
    return "message-" + row.message->persistentLocalId + "-" + (fromUser ? "user" : "bot");
  }
  std::string operator()(const ChatRow::Video& row) const { return "video-" + row.id + "-" + row.message->id(); }
  std::string operator()(const ChatRow::Form& row) const {
    return "form-" + row.form->submissionId + "-" + row.message->id();
  }
  std::string operator()(const ChatRow::EventMessage& row) const { return "eventMessage-" + row.message->id(); }
  std::string operator()(const ChatRow::TypingPlaceholder&) const { return "typingPlaceholder-static"; }
};

bool holdsText(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

std::string ChatRow::uniqueId() const { return std::visit(UniqueId{}, value); }

std::vector<ChatRow> toChatRows(const std::shared_ptr<ChatMessage>& message) {
  std::vector<ChatRow> rows;
  if (holdsText(message->eventMessage())) rows.push_back(ChatRow::eventMessage(message));
  if (holdsText(message->text)) rows.push_back(ChatRow::message(message));
  if (!message->imagesCarousel.empty()) {
    // The id passed here is fixed now, while uniqueId reads the message's id when called: built
    // for m1, the key is "imageGroup-m1-m1", and "imageGroup-m1-m2" once the message is renamed
    // m2.
    rows.push_back(ChatRow::imageGroup(message->imagesCarousel, message->imageCarouselSize, message->id(), message));
  }
  for (const auto& attachment : message->attachments) {
    rows.push_back(ChatRow::attachment(AttachmentCellState::content(attachment), message));
  }
  if (message->videoSource()) {
    // The address joins the message id, so a different video in the same message gets a different
    // key.
    rows.push_back(
        ChatRow::video(*message->videoSource(), message->id() + message->videoSource()->absoluteString(), message));
  }
  if (!message->buttons.empty()) rows.push_back(ChatRow::buttonGroup(message->buttons, message));
  if (message->form) rows.push_back(ChatRow::form(message->form, message));
  return rows;
}

}  // namespace talvik
