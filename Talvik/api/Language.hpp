#pragma once

#include <optional>
#include <string>

namespace talvik {

// A language the bot offers.
struct Language {
  std::string code;
  std::string name;  // in the language itself
  std::optional<std::string> nameEnglish;
  bool isActive = false;
  bool isPrimary = false;
  bool isLiveTranslation = false;

  friend bool operator==(const Language&, const Language&) = default;
};

}  // namespace talvik
