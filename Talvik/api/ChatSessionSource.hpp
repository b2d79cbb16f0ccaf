#pragma once

#include <map>
#include <optional>
#include <string>

namespace talvik {

// The chat client's values that the REST calls and the text lookup read. The
// chat client implements it and installs it with ChatAPI::setSessionSource;
// the calls come from any thread.
class ChatSessionSource {
public:
  virtual ~ChatSessionSource() = default;

  // The token of the last connect answer; nothing while no chat is connected.
  virtual std::optional<std::string> chatToken() const = 0;
  virtual std::optional<std::string> chatId() const = 0;
  virtual std::optional<std::string> botId() const = 0;
  // The bot key of the client's start-up configuration.
  virtual std::string botKey() const = 0;

  // The context the host set for the next connect, message or button click.
  virtual std::optional<std::map<std::string, std::string>> newContext() const = 0;
  virtual void clearNewContext() = 0;

  // The chat's current language code; nothing before one is known.
  virtual std::optional<std::string> languageCode() const = 0;
};

}  // namespace talvik
