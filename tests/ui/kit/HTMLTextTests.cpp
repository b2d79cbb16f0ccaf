/*
 * Covers the import of HTML into attributed or plain text, the measuring of text height, and a
 * builder that styles substrings of a main string. Attributes are read back at UTF-16 positions,
 * so an emoji such as 😀 takes up two of them. Oversized input is part of the contract: the
 * attributed import returns null, while the plain one returns its input unchanged. These tests
 * need no window or virtual clock and so do without the kit fixture.
 */
#include "Talvik/ui/kit/AIAttributedString.hpp"
#include "Talvik/ui/kit/HTMLText.hpp"
#include "platform/ui/text/TextAttachment.hpp"
#include "tests/ui/kit/KitTestSupport.hpp"

namespace talvik::testing {
namespace {

// One stretch of the result: its UTF-16 range and what it carries.
struct Expected {
  ui::TextRange range;
  ui::Font font;
  // An empty value here or in the link means that the attribute must be absent over the whole run,
  // not that it goes unchecked.
  std::optional<int> underline = std::nullopt;
  std::optional<std::string> link = std::nullopt;
};

TEST(HTMLTextTest, MessageTextsBecomeAttributedTextInTheSystemFontAt16Points) {
  struct Case {
    std::string html;
    std::string text;
    std::vector<Expected> runs;
  };
  const auto body = ui::Font::system(16);
  const auto bold = ui::Font::system(16, ui::FontWeight::bold);
  // The emoji case shows the counting: 😀 is two units and the space one, so the plain run is {0,
  // 3} and "ok" is {3, 2}. The case with percent signs makes sure that text which looks like a
  // format string comes through untouched.
  const Case cases[] = {
      {"Hello\nworld", "Hello\nworld", {{{0, 11}, body}}},
      {"50% off, %@ and %d stay", "50% off, %@ and %d stay", {{{0, 23}, body}}},
      {"<b>Bold</b> move", "Bold move", {{{0, 4}, bold}, {{4, 5}, body}}},
      {"Tom &amp; Jerry", "Tom & Jerry", {{{0, 11}, body}}},
      {"😀 <u>ok</u>", "😀 ok", {{{0, 3}, body}, {{3, 2}, body, 1}}},
      {"see <a href=\"https://example.com/a\">this</a>",
       "see this",
       {{{0, 4}, body}, {{4, 4}, body, std::nullopt, "https://example.com/a"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    auto text = htmlToAttributedString(c.html);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), c.text);
    for (const auto& run : c.runs) {
      // Goes through the run unit by unit, so a style that starts late or ends early fails at the
      // location printed.
      for (auto location = run.range.location; location < run.range.end(); ++location) {
        EXPECT_EQ(text->value<ui::Font>(ui::AttributeKey::font, location), run.font) << location;
        EXPECT_EQ(text->value<int>(ui::AttributeKey::underlineStyle, location), run.underline) << location;
        // The link is stored as a URL. Turning it into an optional string lets a missing link
        // compare equal to an expected nullopt.
        auto link = text->value<platform::URL>(ui::AttributeKey::link, location);
        EXPECT_EQ(link ? std::optional(link->absoluteString()) : std::nullopt, run.link) << location;
      }
    }
  }
}

TEST(HTMLTextTest, ImportsFetchNothingAndKeepTheImportersLimits) {
  auto withImage = htmlToAttributedString("a<img src=\"http://127.0.0.1:1/x.png\">b<script>c</script>");
  ASSERT_TRUE(withImage);
  // Neither the image nor the script's content leaves a character behind.
  EXPECT_EQ(withImage->string(), "ab");
  // Input of 2 MiB is refused as a whole rather than cut short.
  EXPECT_FALSE(htmlToAttributedString(std::string(2 * 1024 * 1024, 'x')));
  // Nesting far past the depth limit neither overflows the stack nor yields
  // more than the text that was there.
  std::string deep;
  for (int level = 0; level < 100000; ++level) deep += "<span>";
  auto nested = htmlToAttributedString(deep + "deep");
  // Both outcomes are accepted: null, or no more than the four bytes of "deep".
  if (nested) {
    EXPECT_LE(nested->string().size(), 4u);
  }
}

TEST(HTMLTextTest, PlainTextDropsTagsAndDecodesEntities) {
  const std::pair<std::string, std::string> cases[] = {
      {"<b>Fish</b> &amp; chips", "Fish & chips"},
      {"plain words", "plain words"},
      {"", ""},
  };
  for (const auto& [html, plain] : cases) EXPECT_EQ(htmlToString(html), plain) << html;
  const std::string huge(2 * 1024 * 1024, 'y');
  EXPECT_EQ(htmlToString(huge), huge);  // unreadable: the text itself
}

TEST(HTMLTextTest, HeightsAreRoundedUpToWholePoints) {
  const auto font = ui::Font::system(15);
  const double one = height("Short", 300, font);
  EXPECT_EQ(one, std::ceil(font.lineHeight()));
  // At 100 points wide this text needs several lines, so it has to be taller than the single line
  // measured above.
  EXPECT_GT(height(std::string(400, 'w') + " words wrap", 100, font), one);
}

TEST(AIAttributedStringTest, SubstringsAreStyledAtTheirFirstOccurrenceInUtf16Units) {
  // In UTF-16 units the emoji is at 0 and 1, the first "Hi" at 3 and 4, "hi" at 6 and 7 and the
  // second "Hi" at 9 and 10, which makes 11 in all. The search respects case, or "hi" would match
  // at 3.
  AIAttributedString builder("😀 Hi hi Hi");
  // An empty optional applies the font to the whole text. The last two calls change nothing that
  // is checked below: a string that is no URL leaves "hi" without a link, and an absent substring
  // gets no background.
  builder.addAttribute(std::string("Hi"), ui::Color::systemRed())
      .addAttribute(std::optional<std::string>{}, ui::Font::system(20))
      .addUnderline(std::string("hi"), ui::Color::systemBlue())
      .addLink(std::string("Hi"), "https://example.com")
      .addLink(std::string("hi"), "not a url")
      .addBackgroundColor(std::string("absent"), ui::Color::black());
  const auto& text = *builder.attributedString;
  EXPECT_EQ(text.string(), "😀 Hi hi Hi");
  EXPECT_EQ(text.length(), 11u);
  struct Case {
    std::size_t location;
    std::optional<ui::Color> color;
    std::optional<int> underline;
    bool link;
  };
  const Case cases[] = {
      {0, std::nullopt, std::nullopt, false},          {3, ui::Color::systemRed(), std::nullopt, true},
      {4, ui::Color::systemRed(), std::nullopt, true}, {6, ui::Color::systemBlue(), 1, false},
      {9, std::nullopt, std::nullopt, false},  // the second "Hi" is left alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(text.value<ui::Color>(ui::AttributeKey::foregroundColor, c.location), c.color);
    EXPECT_EQ(text.value<int>(ui::AttributeKey::underlineStyle, c.location), c.underline);
    EXPECT_EQ(text.attribute(ui::AttributeKey::link, c.location).has_value(), c.link);
    EXPECT_EQ(text.value<ui::Font>(ui::AttributeKey::font, c.location), ui::Font::system(20));
  }
  EXPECT_FALSE(text.attribute(ui::AttributeKey::backgroundColor, 0));
}

TEST(AIAttributedStringTest, AppendedTextIsPlainAndImagesAddNoCharacterToTheMainString) {
  AIAttributedString builder("Name");
  builder.addAttribute(std::optional<std::string>{}, ui::Font::boldSystem(14));
  builder.addImage(ui::Image::placeholder({8, 8})).appendString(" *");
  EXPECT_EQ(builder.mainString, "Name *");
  // Refers to the builder's own string, so the alignment added further down can be seen through it
  // too.
  const auto& text = *builder.attributedString;
  EXPECT_EQ(text.string(), "Name" + ui::objectReplacementCharacter + " *");
  EXPECT_TRUE(text.attribute(ui::AttributeKey::attachment, 4));
  // Text appended later does not take on the font that was set on "Name".
  EXPECT_FALSE(text.attribute(ui::AttributeKey::font, 5));
  // The whole-text range is the main string's, which has no character for the image.
  builder.addAttribute(ui::TextAlignment::center);
  EXPECT_TRUE(text.attribute(ui::AttributeKey::paragraphStyle, 5));
  // "Name *" has 6 units but the attributed string has 7, so the range covers 0 to 5 and the "*"
  // at 6 gets no paragraph style.
  EXPECT_FALSE(text.attribute(ui::AttributeKey::paragraphStyle, 6));

  AIAttributedString copied(text);
  // A builder made from attributed text takes its main string from that text, so here the image's
  // replacement character is included.
  EXPECT_EQ(copied.mainString, text.string());
  EXPECT_EQ(AIAttributedString().mainString, "");
  EXPECT_EQ(AIAttributedString::sharedInstance(), AIAttributedString::sharedInstance());
}

}  // namespace
}  // namespace talvik::testing
