/*
 * Keeps a plain string beside an attributed one and styles parts of the second by searching the
 * first. The styling methods go through the addAttribute that takes a key and a value; it asks
 * rangeOf where the substring lies and sets the attribute there. Both strings are optional, and
 * when one that is needed is absent the call changes nothing and still returns the builder.
 */
#include "Talvik/ui/kit/AIAttributedString.hpp"

#include "platform/ui/text/TextAttachment.hpp"
#include "platform/ui/text/TextRange.hpp"

namespace talvik {

AIAttributedString::AIAttributedString() : mainString(""), attributedString(ui::AttributedString()) {}

// The text is moved into mainString and then read back from it, which works because mainString is
// declared, and so initialized, before attributedString.
AIAttributedString::AIAttributedString(std::string text)
    : mainString(std::move(text)), attributedString(ui::AttributedString(*mainString)) {}

AIAttributedString::AIAttributedString(const ui::AttributedString& text)
    : mainString(text.string()), attributedString(text) {}

// Created on the first call; later calls get the same object, so changes made by one caller are
// seen by the others.
const std::shared_ptr<AIAttributedString>& AIAttributedString::sharedInstance() {
  static const auto shared = std::make_shared<AIAttributedString>();
  return shared;
}

std::optional<ui::TextRange> AIAttributedString::rangeOf(const std::optional<std::string>& substring) const {
  if (!mainString) return std::nullopt;
  if (!substring) return ui::TextRange{0, ui::utf16Length(*mainString)};
  auto offset = mainString->find(*substring);
  if (offset == std::string::npos) return std::nullopt;
  // find gives a byte offset, but text ranges count UTF-16 units, so the prefix and the substring
  // are both measured again. For "!" in "é!" the byte offset is 2, the prefix is one unit long,
  // and the range is {1, 1}.
  return ui::TextRange{ui::utf16Length(std::string_view(*mainString).substr(0, offset)), ui::utf16Length(*substring)};
}

AIAttributedString& AIAttributedString::addAttribute(ui::AttributeKey key, ui::AttributeValue value,
                                                     const std::optional<std::string>& substring) {
  auto range = rangeOf(substring);
  if (range && attributedString) attributedString->addAttribute(key, std::move(value), *range);
  return *this;
}

AIAttributedString& AIAttributedString::appendString(const std::string& string) {
  // Checks both strings before touching either, so the text is added to both or to neither.
  if (!mainString || !attributedString) return *this;
  *mainString += string;
  attributedString->append(ui::AttributedString(string));
  return *this;
}

AIAttributedString& AIAttributedString::addAttribute(const std::optional<std::string>& substring, ui::Color textColor) {
  return addAttribute(ui::AttributeKey::foregroundColor, textColor, substring);
}

// Sets a new paragraph style on the whole text. The style is a single attribute, so this takes the
// place of one set earlier by addParagraphStyle, and a later addParagraphStyle replaces it in
// turn.
AIAttributedString& AIAttributedString::addAttribute(ui::TextAlignment alignment) {
  ui::ParagraphStyle style;
  style.alignment = alignment;
  return addAttribute(ui::AttributeKey::paragraphStyle, style, std::nullopt);
}

AIAttributedString& AIAttributedString::addAttribute(const std::optional<std::string>& substring, ui::Font font) {
  return addAttribute(ui::AttributeKey::font, font, substring);
}

AIAttributedString& AIAttributedString::addUnderline(const std::optional<std::string>& substring,
                                                     std::optional<ui::Color> underlineAreaColor) {
  addAttribute(ui::AttributeKey::underlineStyle, 1, substring);
  // The colour is applied as the foreground colour, so it changes the characters of the range
  // themselves.
  if (underlineAreaColor) addAttribute(ui::AttributeKey::foregroundColor, *underlineAreaColor, substring);
  return *this;
}

AIAttributedString& AIAttributedString::addBackgroundColor(const std::optional<std::string>& substring,
                                                           ui::Color backgroundColor) {
  return addAttribute(ui::AttributeKey::backgroundColor, backgroundColor, substring);
}

AIAttributedString& AIAttributedString::addLink(const std::optional<std::string>& substring, const std::string& url,
                                                std::optional<ui::Color> color) {
  auto link = platform::URL::parse(url);
  // Leaving before the first attribute means that an address that does not parse adds neither the
  // link nor its colour.
  if (!link) return *this;
  addAttribute(ui::AttributeKey::link, *link, substring);
  if (color) addAttribute(ui::AttributeKey::foregroundColor, *color, substring);
  return *this;
}

AIAttributedString& AIAttributedString::addBaselineOffset(const std::optional<std::string>& substring,
                                                          double baselineOffset) {
  return addAttribute(ui::AttributeKey::baselineOffset, baselineOffset, substring);
}

AIAttributedString& AIAttributedString::addParagraphStyle(const std::optional<std::string>& substring,
                                                          ui::ParagraphStyle style) {
  return addAttribute(ui::AttributeKey::paragraphStyle, style, substring);
}

AIAttributedString& AIAttributedString::addImage(const std::shared_ptr<ui::Image>& image) {
  if (attributedString) attributedString->append(ui::AttributedString::attachment(ui::TextAttachment::make(image)));
  return *this;
}

}  // namespace talvik
