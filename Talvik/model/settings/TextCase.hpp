#pragma once

#include <string>
#include <string_view>

namespace talvik {

// Full Unicode upper-casing of UTF-8 text, the same in every locale: letters
// whose capital is several letters expand ("ß" -> "SS", "ﬁ" -> "FI").
// Bytes that are not valid UTF-8 are kept as they are.
std::string uppercased(std::string_view text);

}  // namespace talvik
