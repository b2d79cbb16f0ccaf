#pragma once

#include <string>
#include <string_view>

namespace platform {

// Full Unicode upper-casing of UTF-8 text, the same in every locale: letters
// whose capital is several letters expand ("ß" -> "SS", "ﬁ" -> "FI").
// Text that is not valid UTF-8 has only its ASCII letters upper-cased and keeps
// every other byte as it is.
std::string uppercased(std::string_view text);

// Only the ASCII letters lower-cased, every other byte kept: for schemes,
// host names, header and markup words.
std::string asciiLowercased(std::string_view text);

}  // namespace platform
