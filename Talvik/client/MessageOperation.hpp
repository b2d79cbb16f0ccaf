#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Talvik/client/MessageList.hpp"
#include "Talvik/model/conversation/ChatMessage.hpp"

namespace talvik {

// One change of the session's message list.
struct MessageOperation {
  struct Add {
    std::shared_ptr<ChatMessage> message;
    // The echo of a text the user sends here, waiting for the server's id:
    // the server's copy of that text may meet it before the send is answered,
    // or after the send failed.
    bool isUserEcho = false;
  };
  struct Update {
    std::string messageId;
    std::shared_ptr<ChatMessage> newMessage;
  };
  struct UpdateId {
    std::string fromId;
    std::string toId;
    // The server's time of the message, when the rename is the answer to
    // its send: it replaces a time the echo took from a copy matched by words.
    std::optional<std::string> created;
  };
  struct Remove {
    std::string messageId;
  };
  // The send of a text the user wrote here failed. An echo that a copy with
  // its words met before was delivered all the same and keeps the copy's id;
  // any other stays, with its local id, until a copy with its words comes
  // after all (the text was stored, only the answer was lost). `outcome`,
  // when given, hears on the main queue as the operation is applied whether
  // the echo was delivered.
  struct EchoNotSent {
    std::string localId;
    std::function<void(bool delivered)> outcome;
  };
  // The files of an attachments event, as a message with the id of the
  // message they belong to: listed as it is when no message has that id,
  // else the files join the listed message's, each file known by its id.
  struct AttachmentsUpdated {
    std::shared_ptr<ChatMessage> message;
  };
  struct Replace {
    MessageList messages;
    // Empties the list of a chat that ended or gives way to the next one.
    bool clearsChat = false;
  };

  std::variant<Add, Update, UpdateId, Remove, EchoNotSent, AttachmentsUpdated, Replace> payload;

  static MessageOperation add(std::shared_ptr<ChatMessage> message) { return {Add{std::move(message)}}; }
  static MessageOperation addUserEcho(std::shared_ptr<ChatMessage> echo) { return {Add{std::move(echo), true}}; }
  static MessageOperation update(std::string messageId, std::shared_ptr<ChatMessage> newMessage) {
    return {Update{std::move(messageId), std::move(newMessage)}};
  }
  static MessageOperation updateId(std::string fromId, std::string toId,
                                   std::optional<std::string> created = std::nullopt) {
    return {UpdateId{std::move(fromId), std::move(toId), std::move(created)}};
  }
  static MessageOperation remove(std::string messageId) { return {Remove{std::move(messageId)}}; }
  static MessageOperation echoNotSent(std::string localId, std::function<void(bool delivered)> outcome = {}) {
    return {EchoNotSent{std::move(localId), std::move(outcome)}};
  }
  static MessageOperation attachmentsUpdated(std::shared_ptr<ChatMessage> message) {
    return {AttachmentsUpdated{std::move(message)}};
  }
  static MessageOperation replace(MessageList messages) { return {Replace{std::move(messages)}}; }
  static MessageOperation clearChat() { return {Replace{{}, true}}; }
};

}  // namespace talvik
