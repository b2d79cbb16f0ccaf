/*
 * Reads the token, ids and language from the shared session state on each call and keeps no copy,
 * so a change there shows in the next request; the bot key stays the one given at construction.
 */
#include "Talvik/client/ClientSessionSource.hpp"

#include "Talvik/client/SessionState.hpp"

namespace talvik {

std::optional<std::string> ClientSessionSource::chatToken() const { return state_->chatToken(); }
std::optional<std::string> ClientSessionSource::chatId() const { return state_->chatId(); }
std::optional<std::string> ClientSessionSource::botId() const { return state_->botId(); }

std::string ClientSessionSource::botKey() const { return client_.botKey; }

std::optional<std::map<std::string, std::string>> ClientSessionSource::newContext() const {
  return client_.newContext();
}

void ClientSessionSource::clearNewContext() { client_.clearNewContext(); }

std::optional<std::string> ClientSessionSource::languageCode() const { return state_->languageCode(); }

}  // namespace talvik
