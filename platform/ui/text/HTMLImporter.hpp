#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/text/AttributedString.hpp"

namespace ui {

// Reads HTML (UTF-8) into attributed text with libxml2's HTML parser, for
// the small set of tags that message texts use. Nothing is ever fetched:
// the parser runs without network access, no external entity or DTD is
// loaded, and images, scripts and styles are left out.
//
// Text: whitespace collapses to single blanks outside <pre>; entities are
// decoded. Line breaks: <br> gives "\n"; a block element (p, div, h1-h6, li,
// ul, ol, blockquote, pre, tr) starts on a new line and ends with "\n", so
// "<p>a</p><p>b</p>" reads "a\nb\n" and a final </p> leaves a trailing
// "\n". List items begin with "•\t" (unordered) or "1.\t" (ordered).
//
// Styling over the base font (system 12 pt) and black text: b/strong bold,
// i/em italic, u underline, s/strike/del strikethrough, a href link (when
// the address parses), sup/sub raised or lowered by a third or a fifth of
// the font size in a font three quarters as big, h1-h6 bold at 2, 1.5,
// 1.17, 1, 0.83 and 0.67 times, and from style attributes: font-size (px,
// unitless, pt as 4/3 px, em, %), font-weight, font-style, color and
// background-color (#rgb, #rrggbb, rgb(), a few names), text-decoration,
// vertical-align (super, sub), text-align (blocks), display: none.
class HTMLImporter {
public:
  struct Limits {
    std::size_t maxInputBytes = 1024 * 1024;
    // Elements nested deeper keep their text but add no styling, as do
    // those past the 255 inside the body that the parser is given.
    std::size_t maxDepth = 256;
  };

  // Changes a set of attributes the text takes.
  using Restyle = std::function<void(Attributes&)>;

  // Nothing when the input exceeds the size limit or cannot be parsed.
  static std::optional<AttributedString> import(std::string_view html, const Limits& limits);
  static std::optional<AttributedString> import(std::string_view html) { return import(html, Limits{}); }
  // As changing the attributes of every run of the imported text with
  // `restyle`, but at the cost of its few styles rather than its many runs.
  static std::optional<AttributedString> import(std::string_view html, const Limits& limits, const Restyle& restyle);
  // The characters of the imported text.
  static std::optional<std::string> plainText(std::string_view html);
};

}  // namespace ui
