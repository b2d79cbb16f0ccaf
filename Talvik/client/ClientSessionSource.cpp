#include "Talvik/client/ClientSessionSource.hpp"

#include "Talvik/client/Session.hpp"

namespace talvik {

std::optional<std::string> ClientSessionSource::chatToken() const { return Session::chatToken(); }
std::optional<std::string> ClientSessionSource::chatId() const { return Session::chatId(); }
std::optional<std::string> ClientSessionSource::botId() const { return Session::botId(); }

std::string ClientSessionSource::botKey() const { return client_.botKey; }

std::optional<std::map<std::string, std::string>> ClientSessionSource::newContext() const {
  return client_.newContext();
}

void ClientSessionSource::clearNewContext() { client_.clearNewContext(); }

std::optional<std::string> ClientSessionSource::languageCode() const { return Session::languageCode(); }

}  // namespace talvik
