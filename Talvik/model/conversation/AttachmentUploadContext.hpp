#pragma once

#include <string>
#include <utility>
#include <variant>

namespace talvik {

// Where in the chat an upload was started.
struct AttachmentUploadContext {
  // A form field of the message with this id.
  struct Form {
    std::string chatMessageId;
  };
  // An upload button of the exchange with this id.
  struct Button {
    std::string temporaryChatMessageId;
    std::string exchangeId;
  };
  // The composer.
  struct InputField {
    std::string temporaryChatMessageId;
  };

  std::variant<Form, Button, InputField> value;

  static AttachmentUploadContext form(std::string chatMessageId) { return {Form{std::move(chatMessageId)}}; }
  static AttachmentUploadContext button(std::string temporaryChatMessageId, std::string exchangeId) {
    return {Button{std::move(temporaryChatMessageId), std::move(exchangeId)}};
  }
  static AttachmentUploadContext inputField(std::string temporaryChatMessageId) {
    return {InputField{std::move(temporaryChatMessageId)}};
  }

  bool isForm() const { return std::holds_alternative<Form>(value); }
};

}  // namespace talvik
