#include "Talvik/client/ClientSessionSource.hpp"

#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"

namespace talvik {

std::optional<std::string> ClientSessionSource::chatToken() const { return Session::chatToken(); }
std::optional<std::string> ClientSessionSource::chatId() const { return Session::chatId(); }
std::optional<std::string> ClientSessionSource::botId() const { return Session::botId(); }

std::string ClientSessionSource::botKey() const {
  auto client = TalvikChatClient::shared();
  return client ? client->coreConfig().botKey : std::string();
}

std::optional<std::map<std::string, std::string>> ClientSessionSource::newContext() const {
  return TalvikChatClient::newContext();
}

void ClientSessionSource::clearNewContext() { TalvikChatClient::clearNewContext(); }

std::optional<std::string> ClientSessionSource::languageCode() const { return Session::languageCode(); }

}  // namespace talvik
