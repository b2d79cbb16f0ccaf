#pragma once

#include <map>
#include <string>

namespace talvik {

// A user-visible text in every language it exists in, keyed by language code.
using PerLanguageText = std::map<std::string, std::string>;

}  // namespace talvik
