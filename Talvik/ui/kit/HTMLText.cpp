/*
 * Turns message text into styled or plain text through the toolkit's HTML importer, and measures
 * text for layout. The styled path wraps the message in a span first; the plain path hands it over
 * unchanged and falls back to the input. Nothing is kept between calls.
 */
#include "Talvik/ui/kit/HTMLText.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "platform/ui/text/HTMLImporter.hpp"

namespace talvik {

namespace {

// The text with its newlines as <br>, in the span of the message font, built
// in one pass: long texts would otherwise be copied once per step.
std::string wrappedInSpan(const std::string& text) {
  static constexpr std::string_view open =
      "<span style=\"font-family: '-apple-system', 'HelveticaNeue'; font-size: 16.0\">";
  static constexpr std::string_view close = "</span>";
  static constexpr std::string_view lineBreak = "<br>";
  const auto newlines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  std::string html;
  // Each newline gives up one character for the four of lineBreak, so a three-character text with
  // one newline becomes six, plus the span.
  html.reserve(open.size() + text.size() + newlines * (lineBreak.size() - 1) + close.size());
  html += open;
  std::size_t start = 0;
  for (std::size_t newline = text.find('\n'); newline != std::string::npos; newline = text.find('\n', start)) {
    html.append(text, start, newline - start).append(lineBreak);
    start = newline + 1;
  }
  html.append(text, start).append(close);
  return html;
}

}  // namespace

std::optional<ui::AttributedString> htmlToAttributedString(const std::string& text) {
  return ui::HTMLImporter::import(wrappedInSpan(text));
}

std::string htmlToString(const std::string& text) {
  auto plain = ui::HTMLImporter::plainText(text);
  return plain ? *plain : text;
}

double height(const std::string& text, double withConstrainedWidth, const ui::Font& font) {
  ui::AttributedString measured(text, {{ui::AttributeKey::font, font}});
  // The height is practically unbounded, so only the width limits the text and all its lines
  // count.
  auto box = measured.boundingRect({withConstrainedWidth, std::numeric_limits<double>::max()});
  return std::ceil(box.height());
}

}  // namespace talvik
