#pragma once

// Stands in for the settings service's interface until the backend layer
// provides it; the client only fetches through it.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Talvik/core/Promise.hpp"

namespace talvik {

// One language the bot chats in.
struct Language {
  std::string code;
  std::string name;
  std::optional<std::string> nameEnglish{};
  bool isActive = true;
  bool isPrimary = false;
  bool isLiveTranslation = false;

  friend bool operator==(const Language&, const Language&) = default;
};

// Fetches the bot's remote settings and applies them; answers with the active
// languages and the settings id as decimal text.
class ConfigServiceProtocol {
public:
  virtual ~ConfigServiceProtocol() = default;
  virtual Promise<std::pair<std::vector<Language>, std::string>> fetchConfig(const std::string& botKey) = 0;
};

}  // namespace talvik
