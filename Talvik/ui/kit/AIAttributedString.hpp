#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/URL.hpp"
#include "platform/ui/text/AttributedString.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Image.hpp"

namespace talvik {

// Styles parts of a text by substring: each operation finds the first
// occurrence of the substring in mainString (literally, case-sensitively) or,
// without one, takes the whole text, and adds its attribute there over what is
// already set. A substring that does not occur adds nothing. Operations answer
// the builder, so calls chain.
class AIAttributedString {
public:
  AIAttributedString();
  explicit AIAttributedString(std::string mainString);
  explicit AIAttributedString(const ui::AttributedString& attributedString);

  static const std::shared_ptr<AIAttributedString>& sharedInstance();

  std::optional<std::string> mainString;
  std::optional<ui::AttributedString> attributedString;

  AIAttributedString& appendString(const std::string& string);
  AIAttributedString& addAttribute(const std::optional<std::string>& substring, ui::Color textColor);
  AIAttributedString& addAttribute(ui::TextAlignment alignment);
  AIAttributedString& addAttribute(const std::optional<std::string>& substring, ui::Font font);
  AIAttributedString& addUnderline(const std::optional<std::string>& substring,
                                   std::optional<ui::Color> underlineAreaColor = std::nullopt);
  AIAttributedString& addBackgroundColor(const std::optional<std::string>& substring, ui::Color backgroundColor);
  AIAttributedString& addLink(const std::optional<std::string>& substring, const std::string& url,
                              std::optional<ui::Color> color = std::nullopt);
  AIAttributedString& addBaselineOffset(const std::optional<std::string>& substring, double baselineOffset);
  AIAttributedString& addParagraphStyle(const std::optional<std::string>& substring, ui::ParagraphStyle style);
  // Appends the image as an attachment; mainString gets no character for it.
  AIAttributedString& addImage(const std::shared_ptr<ui::Image>& image);

  // The one routine under every substring operation.
  AIAttributedString& addAttribute(ui::AttributeKey key, ui::AttributeValue value,
                                   const std::optional<std::string>& substring);

private:
  std::optional<ui::TextRange> rangeOf(const std::optional<std::string>& substring) const;
};

}  // namespace talvik
