#pragma once

#include <string>
#include <string_view>

namespace platform {

// The text without the white space and line breaks at either end (every
// Unicode White_Space character). Text that is not valid UTF-8 is trimmed of
// ASCII white space only.
std::string trimmingWhitespaceAndNewlines(std::string_view text);

// The text without the characters at either end that are no letter, mark or
// number of any script (blanks, punctuation, symbols, controls). Text that is
// not valid UTF-8 keeps ASCII letters and digits only at its ends.
std::string trimmingNonAlphanumerics(std::string_view text);

// The text without the ASCII white space at either end, for protocol and
// markup text whose blanks are ASCII by definition.
std::string_view trimmingAsciiWhitespace(std::string_view text);

}  // namespace platform
