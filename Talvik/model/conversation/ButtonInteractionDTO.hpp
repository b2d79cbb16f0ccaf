#pragma once

#include "Talvik/model/conversation/MessageKinds.hpp"
#include "Talvik/model/conversation/ChatButton.hpp"
#include "platform/coding/Coding.hpp"

#include <map>
#include <optional>
#include <string>

namespace talvik {

class ChatMessage;

// Body of "button/click".
struct ButtonInteractionDTO {
  // The pressed button.
  struct ButtonClickDTO {
    std::optional<std::string> id{};
    ButtonType buttonType = ButtonType::unknown;
    std::string value{};
    // Written value by value: objects, arrays, texts, integers, numbers,
    // booleans and null as themselves, anything else as its text.
    std::optional<ButtonContext> context{};

    void encode(platform::coding::Encoder& encoder) const;
    friend bool operator==(const ButtonClickDTO&, const ButtonClickDTO&) = default;
  };

  // The message that carried the button.
  struct ChatMessageDTO {
    std::string id{};
    ChatMessageSender sender = ChatMessageSender::unknown;

    void encode(platform::coding::Encoder& encoder) const { encoder.set("id", id).set("sender", sender); }
    friend bool operator==(const ChatMessageDTO&, const ChatMessageDTO&) = default;
  };

  ButtonClickDTO button{};
  ChatMessageDTO chatMessage{};
  std::optional<std::map<std::string, std::string>> newContext{};

  // The press of `button` in `message`; a button without value sends the empty
  // text. The host's new context is added by the call.
  static ButtonInteractionDTO clicking(const ChatButton& button, const ChatMessage& message);

  void encode(platform::coding::Encoder& encoder) const {
    encoder.set("button", button).set("chatMessage", chatMessage).setIfPresent("new_context", newContext);
  }
  friend bool operator==(const ButtonInteractionDTO&, const ButtonInteractionDTO&) = default;
};

}  // namespace talvik
