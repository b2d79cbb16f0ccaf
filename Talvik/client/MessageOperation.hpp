#pragma once

#include <functional>
#include <memory>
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
    // the server's copy of that text may meet it before the send is answered.
    bool isUserEcho = false;
  };
  struct Update {
    std::string messageId;
    std::shared_ptr<ChatMessage> newMessage;
  };
  struct UpdateId {
    std::string fromId;
    std::string toId;
  };
  struct Remove {
    std::string messageId;
  };
  // The send of a text the user wrote here failed. An echo that its server
  // copy met before was delivered all the same and keeps the copy's id; any
  // other stays, with its local id. Neither waits any more, so a copy of the
  // same words typed again meets that text's own echo. `outcome`, when
  // given, hears on the main queue as the operation is applied whether the
  // echo was delivered.
  struct EchoNotSent {
    std::string localId;
    std::function<void(bool delivered)> outcome;
  };
  struct Replace {
    MessageList messages;
    // Empties the list of a chat that ended or gives way to the next one.
    bool clearsChat = false;
  };

  std::variant<Add, Update, UpdateId, Remove, EchoNotSent, Replace> payload;

  static MessageOperation add(std::shared_ptr<ChatMessage> message) { return {Add{std::move(message)}}; }
  static MessageOperation addUserEcho(std::shared_ptr<ChatMessage> echo) { return {Add{std::move(echo), true}}; }
  static MessageOperation update(std::string messageId, std::shared_ptr<ChatMessage> newMessage) {
    return {Update{std::move(messageId), std::move(newMessage)}};
  }
  static MessageOperation updateId(std::string fromId, std::string toId) {
    return {UpdateId{std::move(fromId), std::move(toId)}};
  }
  static MessageOperation remove(std::string messageId) { return {Remove{std::move(messageId)}}; }
  static MessageOperation echoNotSent(std::string localId, std::function<void(bool delivered)> outcome = {}) {
    return {EchoNotSent{std::move(localId), std::move(outcome)}};
  }
  static MessageOperation replace(MessageList messages) { return {Replace{std::move(messages)}}; }
  static MessageOperation clearChat() { return {Replace{{}, true}}; }
};

}  // namespace talvik
