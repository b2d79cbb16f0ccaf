#pragma once

#include <string>
#include <string_view>

namespace platform::coding {

// `text` between double quotes, with the quote, the backslash, line feed,
// carriage return and tab escaped as C writes them. `escapeControl(c, result)`
// appends each other character below 0x20 in the caller's own notation.
template <class EscapeControl>
std::string quotedText(std::string_view text, EscapeControl&& escapeControl) {
  std::string result = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': result += "\\\""; break;
      case '\\': result += "\\\\"; break;
      case '\n': result += "\\n"; break;
      case '\r': result += "\\r"; break;
      case '\t': result += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          escapeControl(c, result);
        } else {
          result += c;
        }
    }
  }
  result += '"';
  return result;
}

}  // namespace platform::coding
