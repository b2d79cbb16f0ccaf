#pragma once

#include <functional>
#include <memory>

#include "Talvik/api/ChatSessionSource.hpp"

namespace talvik {

class SessionState;

// What the REST calls read of the session and the client: the chat
// credentials, the bot key of the started client, the host's new context and
// the chat language.
class ClientSessionSource final : public ChatSessionSource {
public:
  // What the source holds and reads of the chat client, handed over when the
  // host starts it.
  struct Client {
    std::string botKey;
    std::function<std::optional<std::map<std::string, std::string>>()> newContext;
    std::function<void()> clearNewContext;
  };

  // The chat credentials and language are read from `state`.
  ClientSessionSource(Client client, std::shared_ptr<const SessionState> state)
      : client_(std::move(client)), state_(std::move(state)) {}

  std::optional<std::string> chatToken() const override;
  std::optional<std::string> chatId() const override;
  std::optional<std::string> botId() const override;
  std::string botKey() const override;
  std::optional<std::map<std::string, std::string>> newContext() const override;
  void clearNewContext() override;
  std::optional<std::string> languageCode() const override;

private:
  Client client_;
  std::shared_ptr<const SessionState> state_;
};

}  // namespace talvik
