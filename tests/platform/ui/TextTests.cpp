#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/ui/text/AttributedString.hpp"
#include "platform/ui/text/Graphemes.hpp"
#include "platform/ui/text/HTMLImporter.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/text/RegularExpression.hpp"
#include "platform/ui/text/TextAttachment.hpp"
#include "platform/ui/text/TextView.hpp"
#include "tests/platform/ui/AllocationCount.hpp"

using namespace ui;

namespace {

const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

std::optional<Font> fontAt(const AttributedString& text, std::size_t location) {
  return text.value<Font>(AttributeKey::font, location);
}

}  // namespace

TEST(AttributedStringTest, RangesCountUtf16AndLaterValuesWin) {
  AttributedString text("Hi " + grin + " there");
  EXPECT_EQ(text.length(), 11u);
  text.addAttribute(AttributeKey::foregroundColor, Color::systemRed(), {0, 11});
  text.addAttribute(AttributeKey::foregroundColor, Color::systemBlue(), {5, 6});
  text.addAttribute(AttributeKey::font, Font::boldSystem(16), {3, 2});

  TextRange range;
  EXPECT_EQ(text.value<Color>(AttributeKey::foregroundColor, 6), Color::systemBlue());
  EXPECT_EQ(text.attribute(AttributeKey::font, 4, &range), AttributeValue(Font::boldSystem(16)));
  EXPECT_EQ(range, (TextRange{3, 2}));
  EXPECT_EQ(text.attributedSubstring({3, 2}).string(), grin);
  EXPECT_FALSE(text.attribute(AttributeKey::font, 11));

  std::vector<std::pair<bool, TextRange>> fonts;
  text.enumerateAttribute(AttributeKey::font, {0, 11}, [&](const auto& value, TextRange stretch, bool&) {
    fonts.emplace_back(value.has_value(), stretch);
  });
  EXPECT_EQ(fonts, (std::vector<std::pair<bool, TextRange>>{{false, {0, 3}}, {true, {3, 2}}, {false, {5, 6}}}));
  EXPECT_EQ(text.runs().size(), 3u);

  text.removeAttribute(AttributeKey::font, {0, 100});
  EXPECT_EQ(text.runs().size(), 2u);
}

TEST(AttributedStringTest, EditingKeepsAttributesInPlace) {
  AttributedString text("ab", {{AttributeKey::underlineStyle, 1}});
  text.append(AttributedString("cd"));
  EXPECT_FALSE(text.attribute(AttributeKey::underlineStyle, 2));  // appended text carries nothing
  text.replaceCharacters({1, 0}, std::string("X"));               // typed text takes the attributes before
  EXPECT_EQ(text.string(), "aXbcd");
  EXPECT_EQ(text.value<int>(AttributeKey::underlineStyle, 1), 1);
  text.deleteCharacters({0, 3});
  EXPECT_EQ(text.string(), "cd");
  EXPECT_EQ(text.runs().size(), 1u);

  auto attachment = TextAttachment::make(Image::placeholder({10, 10}));
  attachment->setAdjustsImageSizeForAccessibilityContentSizeCategory(true);
  text.append(AttributedString::attachment(attachment));
  EXPECT_EQ(text.length(), 3u);
  EXPECT_EQ(text.string(), "cd\xEF\xBF\xBC");
  auto stored = text.value<std::shared_ptr<TextAttachment>>(AttributeKey::attachment, 2);
  ASSERT_TRUE(stored);
  EXPECT_TRUE((*stored)->adjustsImageSizeForAccessibilityContentSizeCategory());
  EXPECT_DOUBLE_EQ(text.boundingRect({100, 0}).size.height, 12 * 1.2);
}

// Text, length and runs must agree after every edit, or later ranges point
// at the wrong characters.
void expectConsistent(const AttributedString& text, const std::string& expected) {
  EXPECT_EQ(text.string(), expected);
  EXPECT_EQ(text.length(), utf16Length(expected));
  std::size_t covered = 0;
  for (const auto& run : text.runs()) covered += run.range.length;
  EXPECT_EQ(covered, text.length());
}

TEST(AttributedStringTest, RangesEndingInsideASurrogatePairTakeTheWholeCharacter) {
  const AttributedString original("a" + grin + "b", {{AttributeKey::underlineStyle, 1}});  // 4 units
  const struct {
    const char* name;
    std::function<void(AttributedString&)> edit;
    std::string expected;
  } cases[] = {
      {"delete the first half",
       [](auto& text) {
         text.deleteCharacters({1, 1});
       },
       "ab"},
      {"delete the second half",
       [](auto& text) {
         text.deleteCharacters({2, 1});
       },
       "ab"},
      {"delete the second half and after",
       [](auto& text) {
         text.deleteCharacters({2, 2});
       },
       "a"},
      {"replace the second half",
       [](auto& text) {
         text.replaceCharacters({2, 1}, std::string("X"));
       },
       "aXb"},
      {"insert between the halves", [](auto& text) { text.insert(AttributedString("X"), 2); }, "aX" + grin + "b"},
      {"substring from the second half",
       [](auto& text) {
         text = text.attributedSubstring({2, 2});
       },
       grin + "b"},
      {"attribute on one half",
       [](auto& text) {
         text.addAttribute(AttributeKey::strikethroughStyle, 1, {2, 1});
       },
       "a" + grin + "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AttributedString text = original;
    c.edit(text);
    expectConsistent(text, c.expected);
  }

  // Malformed bytes are U+FFFD from the start, so deleting what stands
  // between two of them cannot join them into one character.
  AttributedString malformed(
      "\xD1"
      "x"
      "\x9F");
  malformed.deleteCharacters({1, 1});
  expectConsistent(malformed, "\xEF\xBF\xBD\xEF\xBF\xBD");

  AttributedString struck = original;
  struck.addAttribute(AttributeKey::strikethroughStyle, 1, {2, 1});
  TextRange range;
  EXPECT_TRUE(struck.attribute(AttributeKey::strikethroughStyle, 1, &range));
  EXPECT_EQ(range, (TextRange{1, 2}));
}

// The work of what `edit` does to `text`.
AttributedString::EditWork workOf(const std::function<void()>& edit) {
  const auto before = AttributedString::editWork();
  edit();
  const auto after = AttributedString::editWork();
  return {after.bytes - before.bytes, after.runs - before.runs};
}

// A long text of many runs, ending in a character of two UTF-16 units.
AttributedString longText() {
  AttributedString text;
  for (int i = 0; i < 2000; ++i)
    text.append(AttributedString("line " + std::to_string(i) + " \xC3\xA9\n",
                                 {{AttributeKey::underlineStyle, i % 2}}));
  text.append(AttributedString(grin, {{AttributeKey::underlineStyle, 1}}));
  return text;
}

// The quick paths for edits near the end and for ASCII text give what the
// plain rule gives: cut the range to the text, widen it to whole characters,
// then replace. Checked against a model of characters on a seeded stream of
// random edits over mixed scripts, emoji and line breaks.
TEST(AttributedStringTest, RandomEditsMatchAModelOfWholeCharacters) {
  struct Character {
    std::string utf8;
    std::size_t units;
    int underline;  // 0: none
  };
  const std::pair<std::string, std::size_t> pool[] = {
      {"a", 1}, {"b", 1}, {"\n", 1}, {"\xC3\xA9", 1}, {"\xCC\x81", 1}, {"\xE2\x82\xAC", 1}, {grin, 2}};
  std::mt19937 random(20261215);
  const auto below = [&random](std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound)(random); };

  AttributedString text;
  std::vector<Character> model;
  const auto unitLength = [&model] {
    std::size_t units = 0;
    for (const auto& character : model) units += character.units;
    return units;
  };
  // The characters the range covers once cut and widened: [first, last).
  const auto coveredCharacters = [&model](std::size_t location, std::size_t length) {
    std::size_t unit = 0, first = model.size(), last = model.size();
    for (std::size_t index = 0; index < model.size(); ++index) {
      const auto end = unit + model[index].units;
      if (first == model.size() && location < end) first = index;
      if (last == model.size() && location + length <= unit && index >= first) last = index;
      unit = end;
    }
    if (first == model.size()) last = model.size();
    // An empty range inside a character is a place before it, taking nothing.
    if (length == 0) last = first;
    return std::pair{first, std::max(first, last)};
  };

  for (int step = 0; step < 20000; ++step) {
    SCOPED_TRACE(step);
    const auto length = unitLength();
    // Most edits near the end, where the quick paths are.
    const auto location = below(2) ? length - std::min(length, below(4)) : below(length + 2);
    const auto span = below(6);
    const auto cut = std::min(location, length);
    const auto [first, last] = coveredCharacters(cut, std::min(span, length - cut));
    const int tag = static_cast<int>(below(3));
    switch (below(2)) {
      case 0: {
        std::string inserted;
        std::vector<Character> characters;
        for (auto count = below(4); count > 0; --count) {
          const auto& [utf8, units] = pool[below(std::size(pool) - 1)];
          inserted += utf8;
          characters.push_back({utf8, units, tag});
        }
        Attributes attributes;
        if (tag != 0) attributes[AttributeKey::underlineStyle] = tag;
        text.replaceCharacters({location, span}, AttributedString(inserted, attributes));
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(first), model.begin() + static_cast<std::ptrdiff_t>(last));
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(first), characters.begin(), characters.end());
        break;
      }
      case 1:
        if (tag == 0) {
          text.removeAttribute(AttributeKey::underlineStyle, {location, span});
        } else {
          text.addAttribute(AttributeKey::underlineStyle, tag, {location, span});
        }
        for (auto index = first; index < last; ++index) model[index].underline = tag;
        break;
      default:
        text.deleteCharacters({location, span});
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(first), model.begin() + static_cast<std::ptrdiff_t>(last));
        break;
    }

    std::string expected;
    for (const auto& character : model) expected += character.utf8;
    ASSERT_EQ(text.string(), expected);
    ASSERT_EQ(text.length(), unitLength());
    std::size_t unit = 0;
    for (const auto& character : model) {
      ASSERT_EQ(text.value<int>(AttributeKey::underlineStyle, unit).value_or(0), character.underline) << "at " << unit;
      unit += character.units;
    }
    for (const auto& run : text.runs()) ASSERT_GT(run.range.length, 0u);
  }
}

TEST(AttributedStringTest, EditsAtTheEndCostWhatTheyChangeNotTheWholeText) {
  const AttributedString original = longText();
  const std::string head = original.string().substr(0, original.string().size() - grin.size());
  const Attributes odd{{AttributeKey::underlineStyle, 1}};
  const struct {
    const char* name;
    std::function<void(AttributedString&)> edit;
    std::string expectedEnd;
    std::size_t expectedRuns;
  } cases[] = {
      {"append in the last run's attributes",
       [&](auto& text) { text.append(AttributedString("ab", odd)); }, grin + "ab", 2000},
      {"append other attributes", [](auto& text) { text.append(AttributedString("ab")); }, grin + "ab", 2001},
      {"append text in the last run's attributes",
       [&](auto& text) { text.append("ab", std::make_shared<const Attributes>(odd)); }, grin + "ab", 2000},
      {"append text without attributes", [](auto& text) { text.append("ab", nullptr); }, grin + "ab", 2001},
      {"type after the last character", [](auto& text) { text.replaceCharacters({text.length(), 0}, std::string("x")); },
       grin + "x", 2000},
      {"delete the last character", [](auto& text) { text.deleteCharacters({text.length() - 2, 2}); }, "\n", 2000},
      {"delete half of the last character", [](auto& text) { text.deleteCharacters({text.length() - 1, 1}); }, "\n",
       2000},
      {"replace the end of the last line",
       [](auto& text) { text.replaceCharacters({text.length() - 5, 5}, std::string("e")); }, "1999e", 2000},
      {"delete the last runs and part of one before",
       [](auto& text) { text.deleteCharacters({text.length() - 15, 15}); }, "\nline 1998 \xC3\xA9", 1999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AttributedString text = original;
    const auto work = workOf([&] { c.edit(text); });
    EXPECT_TRUE(text.string().ends_with(c.expectedEnd)) << text.string().substr(text.string().size() - 12);
    EXPECT_TRUE(text.string().starts_with(head.substr(0, head.size() - 16)));
    EXPECT_EQ(text.length(), utf16Length(text.string()));
    EXPECT_EQ(text.runs().size(), c.expectedRuns);
    EXPECT_LE(work.bytes, 64u);
    EXPECT_LE(work.runs, 8u);
  }
}

TEST(AttributedStringTest, AppendedTextJoinsEqualRunsAndIsMadeWellFormed) {
  const auto bold = std::make_shared<const Attributes>(Attributes{{AttributeKey::font, Font::boldSystem(16)}});
  const auto alsoBold = std::make_shared<const Attributes>(*bold);
  const auto none = std::make_shared<const Attributes>();
  const struct {
    const char* name;
    SharedAttributes first;
    std::string piece;
    SharedAttributes second;
    std::string expectedText;
    std::size_t expectedLength;
    std::vector<AttributedString::Run> expectedRuns;
  } cases[] = {
      {"same pointer", bold, "cd", bold, "abcd", 4, {{{0, 4}, *bold}}},
      {"equal map", bold, "cd", alsoBold, "abcd", 4, {{{0, 4}, *bold}}},
      {"other attributes", nullptr, "cd", bold, "abcd", 4, {{{0, 2}, {}}, {{2, 2}, *bold}}},
      {"null after bold", bold, "cd", nullptr, "abcd", 4, {{{0, 2}, *bold}, {{2, 2}, {}}}},
      {"null is an empty map", none, "cd", nullptr, "abcd", 4, {{{0, 4}, {}}}},
      {"malformed bytes", bold, "c\xFF\xC3", bold, "abc\xEF\xBF\xBD\xEF\xBF\xBD", 5, {{{0, 5}, *bold}}},
      {"non-ASCII", nullptr, "\xC3\xA9" + grin, nullptr, "ab\xC3\xA9" + grin, 5, {{{0, 5}, {}}}},
      {"empty piece", bold, "", nullptr, "ab", 2, {{{0, 2}, *bold}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AttributedString text;
    text.append("ab", c.first);
    text.append(c.piece, c.second);
    EXPECT_EQ(text.string(), c.expectedText);
    EXPECT_EQ(text.length(), c.expectedLength);
    EXPECT_EQ(text.runs(), c.expectedRuns);
  }
}

// Appending a piece of text with shared attributes is the quick way of
// appending a whole attributed string: on a seeded stream of pieces, some of
// them malformed, both give one text, one length and the same runs.
TEST(AttributedStringTest, AppendingAPieceGivesWhatAppendingAStringGives) {
  const std::string pieces[] = {"a",        "words ",       "\xC3\xA9", grin,       "\x80", "\xC3", "\xE2\x82",
                                "\xFF\xFE", "\xED\xA0\x80", "\xF0\x9F", "\xC0\xAF", "\n",   ""};
  const auto bold = std::make_shared<const Attributes>(Attributes{{AttributeKey::font, Font::boldSystem(16)}});
  const SharedAttributes styles[] = {nullptr, std::make_shared<const Attributes>(), bold,
                                     std::make_shared<const Attributes>(*bold),
                                     std::make_shared<const Attributes>(Attributes{{AttributeKey::underlineStyle, 1}})};
  std::mt19937 random(66);
  const auto pick = [&random](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  for (int round = 0; round < 300; ++round) {
    AttributedString quick;
    AttributedString whole;
    const int count = std::uniform_int_distribution<int>(1, 30)(random);
    for (int i = 0; i < count; ++i) {
      std::string piece;
      for (std::size_t parts = pick(4); parts > 0; --parts) piece += pieces[pick(std::size(pieces))];
      const SharedAttributes& style = styles[pick(std::size(styles))];
      quick.append(piece, style);
      whole.append(AttributedString(piece, style ? *style : Attributes()));
    }
    ASSERT_EQ(quick.string(), whole.string()) << "round " << round;
    ASSERT_EQ(quick.length(), whole.length()) << "round " << round;
    ASSERT_EQ(quick.runs(), whole.runs()) << "round " << round;
    ASSERT_EQ(quick, whole) << "round " << round;
  }
}

// A long message of formatted runs in a few styles holds a few maps, not one per run.
TEST(AttributedStringTest, RunsInTheSameStyleShareOneSetOfAttributes) {
  const auto style = [](FontWeight weight, Color color) {
    return std::make_shared<const Attributes>(
        Attributes{{AttributeKey::font, Font::system(16, weight)}, {AttributeKey::foregroundColor, color}});
  };
  const SharedAttributes styles[] = {style(FontWeight::bold, Color::systemRed()),
                                     style(FontWeight::regular, Color::systemBlue())};
  constexpr std::size_t runCount = 10000;
  std::ptrdiff_t held = 0;
  {
    AttributedString text;
    test::HeldBytes counter;
    for (std::size_t i = 0; i < runCount; ++i) text.append("run " + std::to_string(i % 1000), styles[i % 2]);
    held = counter.count() - static_cast<std::ptrdiff_t>(text.string().capacity());
    ASSERT_EQ(text.runs().size(), runCount);

    text.addAttribute(AttributeKey::underlineStyle, 1, {0, text.length()});
    text.removeAttribute(AttributeKey::foregroundColor, {0, text.length() / 2});
    held = std::max(held, counter.count() - static_cast<std::ptrdiff_t>(text.string().capacity()));
    EXPECT_EQ(text.runs().size(), runCount);
  }
  EXPECT_LE(held, static_cast<std::ptrdiff_t>(64 * runCount))
      << "bytes per run beside the text: " << held / static_cast<std::ptrdiff_t>(runCount);
}

TEST(AttributedStringTest, TypingAtTheEndOfALongTextViewCostsWhatIsTyped) {
  auto textView = TextView::make();
  textView->setText(std::string(64 * 1024, 'a'));
  const auto work = workOf([&] {
    for (char c : std::string("hello")) textView->insertText(std::string(1, c));
    textView->deleteBackward();
  });
  EXPECT_TRUE(textView->text().ends_with("ahell"));
  EXPECT_LE(work.bytes, 64u);
  EXPECT_LE(work.runs, 32u);
}

TEST(AttributedStringTest, ViewsShowAttributedText) {
  auto label = Label::make();
  label->setAttributedText(AttributedString("Done", {{AttributeKey::font, Font::system(20)}}));
  EXPECT_EQ(label->text(), "Done");
  EXPECT_EQ(label->intrinsicContentSize().height, 24);
  label->setText("Plain");
  EXPECT_FALSE(label->attributedText());

  auto textView = TextView::make();
  textView->setAttributedText(AttributedString("link", {{AttributeKey::link, *platform::URL::parse("https://a.b")}}));
  EXPECT_EQ(textView->text(), "link");
  textView->setText("plain");
  EXPECT_FALSE(textView->attributedText().attribute(AttributeKey::link, 0));
}

TEST(HTMLImporterTest, TagsOfBotTexts) {
  const struct {
    const char* html;
    const char* plain;
  } cases[] = {
      {"Hello", "Hello"},
      {"<b>Bold</b> &amp; plain", "Bold & plain"},
      {"a<br>b", "a\nb"},
      {"<p>one</p><p>two</p>", "one\ntwo\n"},
      {"<p>Text with <b>bold</b></p>", "Text with bold\n"},
      {"<ul><li>x</li><li>y</li></ul>", "\xE2\x80\xA2\tx\n\xE2\x80\xA2\ty\n"},
      {"<ol><li>x</li><li>y</li></ol>after", "1.\tx\n2.\ty\nafter"},
      {"&lt;tag&gt; &eacute; &#128512;", "<tag> \xC3\xA9 \xF0\x9F\x98\x80"},
      {"a<script>alert(1)</script>b<style>p{}</style>c<img src=\"http://example.invalid/x.png\">", "abc"},
      {"  many   spaces \n and\tlines  ", "many spaces and lines"},
      {"<span style=\"display: none\">hidden</span>shown", "shown"},
      {"<div>unclosed <b>bold <i>both", "unclosed bold both\n"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HTMLImporter::plainText(c.html), c.plain) << c.html;
}

// The parser hands over long texts in chunks of about 1000 bytes, gives
// entities, implied and auto-closed elements as separate pieces, and keeps
// parsing past content that the text leaves out: each must read as the whole.
TEST(HTMLImporterTest, TextReadsTheSameHoweverTheParserSplitsIt) {
  const std::string longRun(997, 'x');
  const struct {
    std::string html;
    std::size_t maxDepth;
    std::string plain;
  } cases[] = {
      // Blanks before a newline that starts the next chunk of one text stay.
      {"<pre>" + longRun + "   \ny</pre>", 256, longRun + "   \ny\n"},
      {longRun + "xx  \n y", 256, longRun + "xx y"},
      {"<pre>a &#10;b</pre>", 256, "a \nb\n"},
      {"a&#32;<br>&#32;b &amp; &nbsp;c", 256, "a\nb & \xC2\xA0" "c"},
      {"<p>a<p>b<li>c<li>d", 256, "a\nb\n\xE2\x80\xA2\tc\n\xE2\x80\xA2\td\n"},
      {"<ul><li>a<ul><li>b</ul>c</ul>", 256, "\xE2\x80\xA2\ta\n\xE2\x80\xA2\tb\nc\n"},
      {"<table><td>x<td>y</table>z", 256, "xy\nz"},
      // Content after the closed root still counts, numbered lists included.
      {"a</html>b<ol><li>c", 256, "a\nb\n1.\tc\n"},
      // Too deep to style: the text inside counts, hidden or not, but no script.
      {"<div><b>x<script>s</script><title>t</title><br><span style=\"display:none\">h</span>y</b></div>z", 3,
       "xthy\nz"},
      {"<div><b><script>s</script>x</b></div>", 2, "x"},
      // With no depth to style, even what the parser places beside the body counts.
      {"x</body><title>t</title><textarea>a</textarea>y", 0, "xtay"},
      {"<!DOCTYPE html>x</body><title>t</title>y</html><title>u</title>z", 0, "xtyuz"},
  };
  for (const auto& c : cases) {
    auto text = HTMLImporter::import(c.html, {.maxDepth = c.maxDepth});
    ASSERT_TRUE(text) << c.html;
    EXPECT_EQ(text->string(), c.plain) << c.html;
  }
}

// However deep a text nests, all of it is kept: elements past the depth
// allowed, or past what the parser holds, add no styling.
TEST(HTMLImporterTest, TextNestedPastWhatTheParserHoldsIsKept) {
  auto nested = [](const std::string& open, const std::string& close, int depth) {
    std::string html, plain;
    for (int i = 0; i < depth; ++i) {
      html += open + "w" + std::to_string(i) + " ";
      plain += "w" + std::to_string(i) + " ";
    }
    html += "last";
    for (int i = 0; i < depth; ++i) html += close;
    return std::pair{html + " after", plain + "last after"};
  };
  // Line ends read as blanks, list markers as nothing, and a last line end as nothing.
  auto words = [](const std::string& text) {
    std::string result;
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (text.compare(at, 4, "\xE2\x80\xA2\t") == 0) {
        at += 3;
      } else if (text[at] == '\n') {
        if (!result.ends_with(' ')) result += ' ';
      } else {
        result += text[at];
      }
    }
    if (result.ends_with(' ')) result.pop_back();
    return result;
  };
  const std::pair<std::string, std::string> shapes[] = {
      nested("<b>", "</b>", 300),  nested("<span>", "</span>", 400), nested("<ul><li>", "</li></ul>", 400),
      nested("<div><p>", "", 300), nested("<span>", "</b>", 300),
  };
  for (const auto& [html, plain] : shapes) {
    for (std::size_t maxDepth : {5, 256, 1000}) {
      SCOPED_TRACE(html.substr(0, 40) + " at depth " + std::to_string(maxDepth));
      const auto text = HTMLImporter::import(html, {.maxDepth = maxDepth});
      ASSERT_TRUE(text);
      EXPECT_EQ(words(text->string()), plain);
    }
  }
  // The deep text is plain; what follows the deep elements has its own style again.
  std::string deep = "<i>";
  for (int i = 0; i < 300; ++i) deep += "<span>";
  deep += "<u>deep</u>";
  for (int i = 0; i < 300; ++i) deep += "</span>";
  deep += "<b>after</b></i>";
  const auto text = HTMLImporter::import(deep);
  ASSERT_TRUE(text);
  ASSERT_EQ(text->string(), "deepafter");
  EXPECT_FALSE(text->value<int>(AttributeKey::underlineStyle, 0));
  EXPECT_TRUE(fontAt(*text, 0)->italic);
  EXPECT_EQ(fontAt(*text, 4)->weight, FontWeight::bold);
  EXPECT_TRUE(fontAt(*text, 4)->italic);
}

// libxml2 checks each end tag against every open element, so a deep text
// reaches it with no start tag past the bound: what lies deeper adds no
// style whatever depth is allowed, and stray end tags cost no more each.
TEST(HTMLImporterTest, TheParserHoldsNoElementPastItsBound) {
  std::string html;
  for (int i = 0; i < 300; ++i) html += "<span>";
  html += "<b>x</b>";
  for (int i = 0; i < 2000; ++i) html += "</b>x";
  const auto text = HTMLImporter::import(html, {.maxDepth = 1000});
  ASSERT_TRUE(text);
  EXPECT_EQ(text->string(), std::string(2001, 'x'));
  EXPECT_EQ(text->runs().size(), 1u);
  EXPECT_EQ(fontAt(*text, 0)->weight, FontWeight::regular);
}

// Past the parser's bound the text reads as it does nested shallow.
TEST(HTMLImporterTest, TextPastTheParsersBoundReadsAsNestedShallow) {
  auto spans = [](int count) {
    std::string html;
    for (int i = 0; i < count; ++i) html += "<span>";
    return html;
  };
  const std::string tails[] = {
      "a<?\u20AC x>b",
      "a<!DOCTYPE x SYSTEM \"><script>\">b",
      "A</body>B<p>C</html>D",
      "a</x" + std::string(1, '\0') + ">b",
      // The last element the parser holds is still one whose content is left out.
      "<big>t<textarea>u<b>v</b>w",
  };
  for (const auto& tail : tails) {
    SCOPED_TRACE(tail);
    const auto shallow = HTMLImporter::plainText(spans(1) + tail);
    ASSERT_TRUE(shallow);
    for (int depth : {253, 300}) {
      if (depth == 300 && tail.starts_with("<big>")) continue;
      EXPECT_EQ(HTMLImporter::plainText(spans(depth) + tail), shallow) << depth;
    }
  }
}

// A tag's many attributes are left out before parsing, but not those that style the text.
TEST(HTMLImporterTest, ATagWithManyAttributesKeepsItsStyle) {
  std::string junk;
  for (int i = 0; i < 2000; ++i) junk += " data-" + std::to_string(i) + "=\"1\"";
  const auto text = HTMLImporter::import("<span" + junk + " style=\"font-weight: bold\">x</span><a" + junk +
                                         " href=\"https://example.com\">y</a><font" + junk + " color=red>z</font>");
  ASSERT_TRUE(text);
  ASSERT_EQ(text->string(), "xyz");
  EXPECT_EQ(fontAt(*text, 0)->weight, FontWeight::bold);
  EXPECT_TRUE(text->value<platform::URL>(AttributeKey::link, 1));
  EXPECT_EQ(text->value<Color>(AttributeKey::foregroundColor, 2), Color::rgba(1, 0, 0));
}

// Room for a text is reserved from the length of its markup: a kept text
// gives back what it did not use, whether its markup was long or its runs few.
TEST(HTMLImporterTest, AKeptTextHoldsLittleBeyondItsCharacters) {
  std::string plain, marked;
  for (int i = 0; i < 20000; ++i) {
    plain += "word ";
    marked += "<span style=\"color: red\">w</span>";
  }
  HTMLImporter::import("<b>tags</b> once");  // what is made once per process
  for (const std::string& html : {plain, marked}) {
    test::HeldBytes counter;
    const auto text = HTMLImporter::import(html);
    ASSERT_TRUE(text);
    EXPECT_LE(counter.count(), static_cast<std::ptrdiff_t>(2 * text->string().size() + 4096)) << html.substr(0, 40);
  }
}

TEST(HTMLImporterTest, StylesLandOnUtf16Ranges) {
  const std::string html =
      "<span style=\"font-family: '-apple-system', 'HelveticaNeue'; font-size: 16.0\">" + grin +
      " <b>bold</b> <i>it</i> <a href=\"https://example.com/x\">link</a>"
      "<span style='color: #888888; font-size: 0.35em; vertical-align: super; line-height: 0; font-weight: normal;'>1"
      "</span><u>u</u></span>";
  auto text = HTMLImporter::import(html);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->string(), grin + " bold it link1u");
  EXPECT_EQ(fontAt(*text, 0), Font::system(16));
  EXPECT_EQ(fontAt(*text, 3), Font::boldSystem(16));  // after the emoji's two units and a blank
  EXPECT_EQ(fontAt(*text, 8), Font::italicSystem(16));
  EXPECT_EQ(text->value<platform::URL>(AttributeKey::link, 11)->absoluteString(), "https://example.com/x");
  EXPECT_FALSE(text->attribute(AttributeKey::link, 15));
  auto marker = fontAt(*text, 15);
  ASSERT_TRUE(marker);
  EXPECT_NEAR(marker->pointSize, 16 * 0.35, 1e-9);
  EXPECT_FALSE(marker->isBold());
  EXPECT_EQ(text->value<Color>(AttributeKey::foregroundColor, 15),
            Color::rgba(0x88 / 255.0, 0x88 / 255.0, 0x88 / 255.0));
  EXPECT_GT(*text->value<double>(AttributeKey::baselineOffset, 15), 0);
  EXPECT_EQ(text->value<Color>(AttributeKey::foregroundColor, 0), Color::black());
  EXPECT_EQ(text->value<int>(AttributeKey::underlineStyle, 16), 1);
}

// A text keeps a few dozen styles at hand; past them, elements still style
// what they hold, whether the style around them was kept or not.
TEST(HTMLImporterTest, StylesBeyondTheKeptOnesStillApply) {
  constexpr int spans = 40;
  std::string html;
  for (int i = 0; i < spans; ++i)
    html += "<span style=\"font-size: " + std::to_string(10 + i) + "px\">a<b>b<i>c</i></b></span>";
  auto text = HTMLImporter::import(html);
  ASSERT_TRUE(text);
  ASSERT_EQ(text->length(), 3u * spans);
  for (int i = 0; i < spans; ++i) {
    SCOPED_TRACE(i);
    const double size = 10 + i;
    const std::size_t at = 3 * static_cast<std::size_t>(i);
    EXPECT_EQ(fontAt(*text, at), Font::system(size));
    EXPECT_EQ(fontAt(*text, at + 1), Font::boldSystem(size));
    EXPECT_EQ(fontAt(*text, at + 2), (Font{size, FontWeight::bold, true}));
  }
}

// Elements without attributes share what they make of the style around them;
// each kind, and each heading level, must still make its own.
TEST(HTMLImporterTest, BareElementsInTheSameStyleEachStyleTheirOwnWay) {
  auto text = HTMLImporter::import(
      "<span style=\"font-size: 20px\"><h1>a</h1><h2>b</h2><h1>c</h1><h2>d</h2>"
      "<sup>e</sup><sub>f</sub><sup>g</sup><b>h</b><i>i</i><b>j</b></span>");
  ASSERT_TRUE(text);
  const struct {
    char letter;
    Font font;
    int baseline;  // the sign of the baseline offset
  } cases[] = {
      {'a', Font::boldSystem(40), 0}, {'b', Font::boldSystem(30), 0}, {'c', Font::boldSystem(40), 0},
      {'d', Font::boldSystem(30), 0}, {'e', Font::system(15), 1},     {'f', Font::system(15), -1},
      {'g', Font::system(15), 1},     {'h', Font::boldSystem(20), 0}, {'i', Font::italicSystem(20), 0},
      {'j', Font::boldSystem(20), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    const std::size_t at = text->string().find(c.letter);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(fontAt(*text, at), c.font);
    const double offset = text->value<double>(AttributeKey::baselineOffset, at).value_or(0);
    EXPECT_EQ((offset > 0) - (offset < 0), c.baseline);
  }
}

// A bare element takes its style from a table of what each tag makes of a
// known style; an element with an attribute works its style out in full.
// On seeded random documents, well past the styles kept at hand, both read
// the same.
TEST(HTMLImporterTest, BareElementsReadAsElementsThatWorkTheirStyleOut) {
  const char* const tags[] = {"b",  "strong", "i",  "em", "u",  "s",  "del", "pre", "sup", "sub",
                              "h1", "h2",     "h3", "h4", "h5", "h6", "p",   "li",  "ul",  "ol"};
  std::mt19937 random(160);
  const auto pick = [&random](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  // The same document twice: every element bare, and every element with an attribute that changes nothing.
  const std::function<void(int, std::string&, std::string&)> grow = [&](int depth, std::string& bare,
                                                                        std::string& attributed) {
    for (std::size_t count = 1 + pick(4); count > 0; --count) {
      const std::size_t kind = pick(4);
      if (kind == 0 || depth > 6) {
        const std::string text = pick(2) ? "word " : " x  y\n";
        bare += text;
        attributed += text;
      } else if (kind == 1) {
        // Sizes enough to fill the kept styles.
        const std::string open = "<span style=\"font-size:" + std::to_string(8 + pick(40)) + "px\">";
        bare += open;
        attributed += open;
        grow(depth + 1, bare, attributed);
        bare += "</span>";
        attributed += "</span>";
      } else {
        const std::string tag = tags[pick(std::size(tags))];
        bare += "<" + tag + ">";
        attributed += "<" + tag + " class=\"x\">";
        grow(depth + 1, bare, attributed);
        bare += "</" + tag + ">";
        attributed += "</" + tag + ">";
      }
    }
  };
  for (int round = 0; round < 400; ++round) {
    std::string bare;
    std::string attributed;
    grow(0, bare, attributed);
    const HTMLImporter::Limits limits{.maxDepth = 1 + pick(8)};
    const auto fromTable = HTMLImporter::import(bare, limits);
    const auto workedOut = HTMLImporter::import(attributed, limits);
    ASSERT_TRUE(fromTable && workedOut) << bare;
    ASSERT_EQ(fromTable->string(), workedOut->string()) << bare;
    ASSERT_EQ(fromTable->runs(), workedOut->runs()) << bare;
  }
}

TEST(HTMLImporterTest, HostileInputIsHandledSafely) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<b>";
  deep += "core";
  auto nested = HTMLImporter::plainText(deep);
  ASSERT_TRUE(nested);

  EXPECT_FALSE(HTMLImporter::import(std::string(HTMLImporter::Limits{}.maxInputBytes + 1, 'a')));
  EXPECT_FALSE(HTMLImporter::import("<p>small</p>", {.maxInputBytes = 4}));

  const std::string external =
      "<!DOCTYPE html [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]>"
      "<!DOCTYPE html SYSTEM \"file:///etc/passwd\"><p>a&secret;b</p>";
  auto text = HTMLImporter::plainText(external);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("root:"), std::string::npos);
  EXPECT_NE(text->find('a'), std::string::npos);

  std::string invalidUtf8 = "ok \xC3\x28 \xFF end";
  EXPECT_TRUE(HTMLImporter::import(invalidUtf8));
  // Malformed text ending in a blank: the blank goes and the length still fits the text.
  auto malformed = HTMLImporter::import("\xF6\xF6~\n");
  ASSERT_TRUE(malformed);
  EXPECT_EQ(malformed->length(), utf16Length(malformed->string()));
}

TEST(HTMLImporterTest, ImportWorkGrowsInProportionToTheText) {
  const struct {
    const char* shape;
    std::string unit;
  } shapes[] = {
      {"one paragraph", "words in one long paragraph "},
      {"short lines", "a line<br>"},
      {"formatted runs", "<b>Item</b> text<br>"},
      {"list items", "<li><i>item</i> and <u>more</u></li>"},
      {"preformatted blanks", "<pre>x   </pre>"},
  };
  auto repeated = [](const std::string& unit, int times) {
    std::string html;
    for (int i = 0; i < times; ++i) html += unit;
    return html;
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.shape);
    const auto small = workOf([&] { ASSERT_TRUE(HTMLImporter::import(repeated(shape.unit, 400))); });
    const auto large = workOf([&] { ASSERT_TRUE(HTMLImporter::import(repeated(shape.unit, 1600))); });
    // Four times the text: about four times the work, with room for fixed costs.
    EXPECT_LE(large.bytes, 5 * small.bytes + 64) << small.bytes << " -> " << large.bytes;
    EXPECT_LE(large.runs, 5 * small.runs + 64) << small.runs << " -> " << large.runs;
  }
}

TEST(HTMLImporterTest, RestylingWhileReadingGivesWhatRestylingEveryRunAfterwardsGives) {
  // Sizes become one, so runs of different sizes join once restyled.
  const HTMLImporter::Restyle restyle = [](Attributes& attributes) {
    attributes.insert_or_assign(AttributeKey::foregroundColor, Color::rgba(0.2, 0.4, 0.6));
    auto found = attributes.find(AttributeKey::font);
    if (found != attributes.end()) found->second = std::get<Font>(found->second).withSize(16);
    attributes.erase(AttributeKey::baselineOffset);
  };
  std::string manyStyles;
  for (int size = 1; size <= 40; ++size)
    manyStyles += "<span style=\"font-size:" + std::to_string(size) + "px\">s" + std::to_string(size) + " </span>";
  const struct {
    std::string html;
    std::size_t maxDepth = 256;
  } cases[] = {
      {"<b>Item 1</b> text <i>more</i><br><b>Item 2</b> text"},
      {"<span style=\"font-size:20px\">big</span> small <sup>up</sup><sub>down</sub> <h1>head</h1>"},
      {"<ul><li><a href=\"https://example.com\">link</a></li><li><font color=\"red\">red</font></li></ul>"},
      {"<p style=\"text-align:center\">a  </p>  <pre>  kept  </pre><u>under</u> <s>struck</s>"},
      {manyStyles},  // more styles than are remembered
      {"<b><i><u>deep</u></i></b> plain", 1},
      {"<div><b>x</b>", 0},
      {""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html.substr(0, 80));
    const HTMLImporter::Limits limits{.maxDepth = c.maxDepth};
    auto afterwards = HTMLImporter::import(c.html, limits);
    ASSERT_TRUE(afterwards);
    afterwards->updateAttributes({0, afterwards->length()}, restyle);
    const auto whileReading = HTMLImporter::import(c.html, limits, restyle);
    ASSERT_TRUE(whileReading);
    EXPECT_EQ(whileReading->string(), afterwards->string());
    EXPECT_EQ(whileReading->runs(), afterwards->runs());
  }
}

// Colours a rounding step apart compare equal, so a style can equal both its
// neighbours while they differ: its piece joins the run before it and keeps
// that run's values, and the run before that stays apart.
TEST(HTMLImporterTest, NearColoursJoinOnlyTheRunBefore) {
  const auto text = HTMLImporter::import(
      "<span style=\"color:rgb(0,0,0)\">a</span><span style=\"color:rgb(0.8,0,0)\">b"
      "<pre style=\"color:rgb(0.4,0,0)\">c</pre></span>");
  ASSERT_TRUE(text);
  const auto runs = text->runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].range, (TextRange{1, text->length() - 1}));
  const auto colour = text->value<Color>(AttributeKey::foregroundColor, text->length() - 1);
  ASSERT_TRUE(colour);
  EXPECT_DOUBLE_EQ(colour->red(), 0.8 / 255);
}

// While every style is one of the few kept at hand, runs are joined by their
// maps' addresses; once a text has more styles, by comparing maps. On seeded
// documents whose restyled maps can come out the same or a rounding step
// apart, a text read the quick way is what the same text gives after a head
// of many styles.
TEST(HTMLImporterTest, RunsJoinedByAddressMatchRunsJoinedByComparingMaps) {
  // Apart by more than a rounding step, so that the styles themselves stay apart.
  const char* const colours[] = {"rgb(0,0,0)", "rgb(2,0,0)", "rgb(4,0,0)", "rgb(-0,0,0)"};
  const char* const tags[] = {"b", "i", "u", "pre", "p", "sup"};
  const HTMLImporter::Restyle restyles[] = {
      nullptr,
      [](Attributes& attributes) {
        attributes.try_emplace(AttributeKey::foregroundColor, Color::rgba(0.4 / 255, 0, 0));
      },
      [](Attributes& attributes) {
        if (attributes.count(AttributeKey::underlineStyle)) attributes.clear();
      },
      // Brings colours a rounding step apart: 0, 0.4 and 0.8 of a step.
      [](Attributes& attributes) {
        auto found = attributes.find(AttributeKey::foregroundColor);
        if (found != attributes.end() && std::get<Color>(found->second).red() > 1.0 / 255)
          found->second = Color::rgba(0.8 / 255, 0, 0);
        if (attributes.erase(AttributeKey::underlineStyle))
          attributes.insert_or_assign(AttributeKey::foregroundColor, Color::rgba(0.4 / 255, 0, 0));
      },
  };
  // Styles enough to fill those kept at hand, then a line end in a style of
  // its own, so that the document after it starts a line as it would alone.
  std::string head;
  for (int size = 100; size < 140; ++size) head += "<span style=\"font-size:" + std::to_string(size) + "px\">x</span>";
  head += "<span style=\"font-size:140px\"><br></span>";
  std::mt19937 random(4207);
  const auto pick = [&random](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  const std::function<void(int, std::string&)> grow = [&](int depth, std::string& html) {
    for (std::size_t count = 1 + pick(4); count > 0; --count) {
      const std::size_t kind = pick(4);
      if (kind == 0 || depth > 4) {
        html += pick(2) ? "word " : " x  y\n";
      } else if (kind == 1) {
        const char* property = pick(2) ? "color" : "background-color";
        html += std::string("<span style=\"") + property + ":" + colours[pick(std::size(colours))] + "\">";
        grow(depth + 1, html);
        html += "</span>";
      } else {
        const std::string tag = tags[pick(std::size(tags))];
        html += "<" + tag + ">";
        grow(depth + 1, html);
        html += "</" + tag + ">";
      }
    }
  };
  for (int round = 0; round < 300; ++round) {
    std::string html = "start ";
    grow(0, html);
    const auto& restyle = restyles[pick(std::size(restyles))];
    const auto quick = HTMLImporter::import(html, {}, restyle);
    const auto compared = HTMLImporter::import(head + html, {}, restyle);
    ASSERT_TRUE(quick && compared) << html;
    const std::size_t headLength = 41;
    const AttributedString tail = compared->attributedSubstring({headLength, compared->length() - headLength});
    ASSERT_EQ(quick->string(), tail.string()) << html;
    ASSERT_EQ(quick->runs(), tail.runs()) << html;
  }
}

TEST(GraphemesTest, CountsUserPerceivedCharacters) {
  const struct {
    std::string text;
    std::size_t count;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"e\xCC\x81", 1},                                                                 // e + combining acute
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xAE", 1},                                          // flag of Finland
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1},  // family
      {grin + "a", 2},
      {"\r\n", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Graphemes::count(c.text), c.count) << c.text;
  EXPECT_EQ(Graphemes::offset("e\xCC\x81x", 1), 3u);
  EXPECT_EQ(Graphemes::offset("ab", 5), 2u);
}

TEST(RegularExpressionTest, PlatformDialect) {
  const std::string email = "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,64}";
  const struct {
    std::string pattern;
    std::string text;
    bool whole;
    bool anywhere;
  } cases[] = {
      {email, "user@example.com", true, true},
      {email, "mail user@example.com now", false, true},
      {email, "user@example", false, false},
      {"\\p{Lu}\\p{Ll}++", "Talvik", true, true},  // Unicode classes, possessive quantifier
      {"^\\d{3}$", "123", true, true},
      {"(?i)ABC", "xabcx", false, true},
  };
  for (const auto& c : cases) {
    auto expression = RegularExpression::make(c.pattern);
    ASSERT_TRUE(expression) << c.pattern;
    EXPECT_EQ(expression->matchesWhole(c.text), c.whole) << c.pattern << " " << c.text;
    EXPECT_EQ(expression->search(c.text), c.anywhere) << c.pattern << " " << c.text;
  }
  for (const char* invalid : {"(", "[a-", "a{2,1}", "*"}) EXPECT_FALSE(RegularExpression::make(invalid)) << invalid;

  auto tags = RegularExpression::make("<[^>]+>");
  EXPECT_EQ(tags->replacingMatches("<b>bold</b> and <i>it</i>", ""), "bold and it");
  EXPECT_EQ(RegularExpression::make("x")->firstMatch(grin + "x"), (TextRange{2, 1}));
  EXPECT_TRUE(RegularExpression::make("abc", RegularExpressionOptions::caseInsensitive)->matchesWhole("ABC"));
}

TEST(RegularExpressionTest, RunawayPatternsGiveUp) {
  auto runaway = RegularExpression::make("(a+)+$");
  const std::string text = std::string(40, 'a') + "b";
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(runaway->search(text));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}
