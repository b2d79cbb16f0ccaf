#include "Talvik/ui/kit/HTMLText.hpp"

#include <cmath>
#include <limits>

#include "platform/ui/text/HTMLImporter.hpp"

namespace talvik {

namespace {

std::string replacingNewlines(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (char character : text) {
    if (character == '\n')
      result += "<br>";
    else
      result += character;
  }
  return result;
}

std::string inSpan(const std::string& html) {
  return "<span style=\"font-family: '-apple-system', 'HelveticaNeue'; font-size: 16.0\">" + html + "</span>";
}

}  // namespace

std::optional<ui::AttributedString> htmlToAttributedString(const std::string& text) {
  return ui::HTMLImporter::import(inSpan(replacingNewlines(text)));
}

std::string htmlToString(const std::string& text) {
  auto plain = ui::HTMLImporter::plainText(text);
  return plain ? *plain : text;
}

double height(const std::string& text, double withConstrainedWidth, const ui::Font& font) {
  ui::AttributedString measured(text, {{ui::AttributeKey::font, font}});
  auto box = measured.boundingRect({withConstrainedWidth, std::numeric_limits<double>::max()});
  return std::ceil(box.height());
}

}  // namespace talvik
