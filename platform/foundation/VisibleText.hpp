#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// `text` as it may go to a terminal: a control character (C0 but line feed
// and tab, DEL, C1) would act on the terminal instead of showing, so it shows
// as an escape, "\x1b" or "\u009b"; so does each byte that is not part of
// UTF-8, since some terminals take a lone 0x9b as a control, and each
// bidirectional embedding, override or isolate (U+202A..U+202E,
// U+2066..U+2069), "\u202e", which would reorder the text after it.
// Everything else, any script, stays as it is.
std::string visibleText(std::string_view text);

// The same for a text that must keep to one line, such as a name or a title:
// a line feed and a carriage return show as "\n" and "\r".
std::string visibleLine(std::string_view text);

// What a log line carries of a text a peer sent.
inline constexpr std::size_t excerptBytes = 1024;

// `text` whole when it is at most `maxBytes` long; otherwise its start, cut
// at a character boundary, and its whole length: "<start>... (16777216 bytes)".
std::string excerpt(std::string_view text, std::size_t maxBytes = excerptBytes);

}  // namespace platform
