#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Talvik/client/AttachmentCellState.hpp"
#include "Talvik/model/conversation/ChatMessage.hpp"
#include "Talvik/model/settings/Hashing.hpp"

namespace talvik {

// One row of the chat table: a visible piece of a message, or the typing row.
// Rows hold the session's message and form objects, never copies. A row's
// identity is its uniqueId alone: a row whose message changed content but not
// its ids stays the same item for the table's diffing.
struct ChatRow {
  using MessageRef = std::shared_ptr<ChatMessage>;

  struct AttachmentRow {
    AttachmentCellState attachmentState;
    MessageRef message;  // null when the row belongs to no message
  };
  struct ButtonGroup {
    std::vector<ChatButton> buttons;
    MessageRef message;
  };
  struct ImageGroup {
    std::vector<ChatImage> images;
    std::optional<ImageCarouselSize> size;
    std::string id;
    MessageRef message;
  };
  struct Message {
    MessageRef message;
  };
  struct Video {
    platform::URL url;
    std::string id;
    MessageRef message;
  };
  struct Form {
    std::shared_ptr<FormDTO> form;
    MessageRef message;
  };
  struct EventMessage {
    MessageRef message;
  };
  struct TypingPlaceholder {};

  std::variant<AttachmentRow, ButtonGroup, ImageGroup, Message, Video, Form, EventMessage, TypingPlaceholder> value;

  static ChatRow attachment(AttachmentCellState state, MessageRef message) {
    return {AttachmentRow{std::move(state), std::move(message)}};
  }
  static ChatRow buttonGroup(std::vector<ChatButton> buttons, MessageRef message) {
    return {ButtonGroup{std::move(buttons), std::move(message)}};
  }
  static ChatRow imageGroup(std::vector<ChatImage> images, std::optional<ImageCarouselSize> size, std::string id,
                            MessageRef message) {
    return {ImageGroup{std::move(images), size, std::move(id), std::move(message)}};
  }
  static ChatRow message(MessageRef message) { return {Message{std::move(message)}}; }
  static ChatRow video(platform::URL url, std::string id, MessageRef message) {
    return {Video{std::move(url), std::move(id), std::move(message)}};
  }
  static ChatRow form(std::shared_ptr<FormDTO> form, MessageRef message) {
    return {Form{std::move(form), std::move(message)}};
  }
  static ChatRow eventMessage(MessageRef message) { return {EventMessage{std::move(message)}}; }
  static ChatRow typingPlaceholder() { return {TypingPlaceholder{}}; }

  // The message row is keyed by the message's local id, every other row of a
  // message by its current id.
  std::string uniqueId() const;

  friend bool operator==(const ChatRow& lhs, const ChatRow& rhs) { return lhs.uniqueId() == rhs.uniqueId(); }
  std::size_t hashValue() const { return std::hash<std::string>{}(uniqueId()); }
};

// The rows of one message in display order: its event line, its text, its
// images, each attachment, its video, its buttons, its form; none when it
// shows nothing.
std::vector<ChatRow> toChatRows(const std::shared_ptr<ChatMessage>& message);

}  // namespace talvik

template <>
struct std::hash<talvik::ChatRow> : talvik::hashing::ByHashValue<talvik::ChatRow> {};
