/*
 * Checks the value types beneath the views: rectangles, transforms, colours, fonts, text
 * measuring, and UTF-16 ranges over UTF-8 strings. The tests share no state and need neither
 * window nor clock. Several of them run a table of inputs through one function and compare with
 * literal results.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/Utf8.hpp"

#include "platform/ui/text/AttributedString.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/text/TextMetrics.hpp"
#include "platform/ui/text/TextRange.hpp"

using namespace ui;

// Rectangles that share just an edge meet in an empty rectangle that still has a position;
// separate ones give the null rectangle.
TEST(GeometryTest, IntersectionTellsNullFromEmpty) {
  struct Case {
    Rect a, b;
    bool isNull;
    Rect expected;
  };
  const Case cases[] = {
      {Rect::make(0, 0, 10, 10), Rect::make(5, 5, 10, 10), false, Rect::make(5, 5, 5, 5)},
      {Rect::make(0, 0, 10, 10), Rect::make(10, 0, 5, 5), false, Rect::make(10, 0, 0, 5)},  // touching: empty
      {Rect::make(0, 0, 10, 10), Rect::make(20, 20, 5, 5), true, {}},
      {Rect::null(), Rect::make(0, 0, 5, 5), true, {}},
  };
  for (const auto& c : cases) {
    Rect result = c.a.intersection(c.b);
    EXPECT_EQ(result.isNull(), c.isNull);
    // Null must imply empty; for the rows that are not null this holds by itself.
    EXPECT_TRUE(result.isEmpty() || !c.isNull);
    if (!c.isNull) {
      EXPECT_EQ(result, c.expected);
    }
  }
}

TEST(GeometryTest, TransformsCompose) {
  // The scale applies first: (3, 4) doubles to (6, 8) and then moves to (7, 7). The other order
  // would give (8, 6).
  auto t = AffineTransform::scale(2, 2).concatenating(AffineTransform::translation(1, -1));
  EXPECT_EQ(t.apply({3, 4}), (Point{7, 7}));
  EXPECT_TRUE(AffineTransform::rotation(0).isIdentity());
  // The cosine of a quarter turn is not exactly 0 in floating point, hence the approximate
  // comparison.
  EXPECT_TRUE(AffineTransform::rotation(3.141592653589793 / 2).isApproximately({0, 1, -1, 0, 0, 0}));
}

TEST(ColorTest, EqualityToleratesLessThanAnEightBitStep) {
  EXPECT_EQ(Color::rgba(0, 122 / 255.0, 1), Color::systemBlue());
  // One 8-bit step is 1/255, about 0.0039, so a difference of 0.001 still counts as equal while a
  // full step does not.
  EXPECT_EQ(Color::rgba(0.5, 0.5, 0.5), Color::rgba(0.5 + 0.001, 0.5, 0.5));
  EXPECT_NE(Color::rgba(0.5, 0.5, 0.5), Color::rgba(0.5 + 1.0 / 255, 0.5, 0.5));
  // Alpha comes back as given, not rounded to the nearest 8-bit step, 20/255 or about 0.078.
  EXPECT_EQ(Color::black().withAlpha(0.08).alpha(), 0.08);
}

TEST(ColorTest, PatternColoursGiveNoComponents) {
  double r = 0, g = 0, b = 0, a = 0;
  EXPECT_FALSE(Color::pattern("stripes").getRed(r, g, b, a));
  // The outputs start at 0 and must still add up to 0 after the failed read.
  EXPECT_EQ(r + g + b + a, 0);
  EXPECT_TRUE(Color::systemRed().getRed(r, g, b, a));
  EXPECT_DOUBLE_EQ(r, 1);
}

TEST(FontTest, TextStylesHaveFixedSizes) {
  EXPECT_EQ(Font::preferred(TextStyle::body).pointSize, 17);
  EXPECT_EQ(Font::preferred(TextStyle::subheadline).pointSize, 15);
  EXPECT_TRUE(Font::preferred(TextStyle::headline).isBold());
  EXPECT_EQ(Font::boldSystem(14).weight, FontWeight::bold);
}

TEST(TextMetricsTest, MeasuresByCharacterClassAndLine) {
  Font font = Font::system(10);  // narrow 5, wide 10, line 12
  struct Case {
    std::string text;
    double width;
    Size expected;
    std::size_t lines;
  };
  // Traced for "aa bb cc" at width 25: five narrow characters take 5 * 5 = 25, so "cc" starts a
  // second line and the height is 2 * 12 = 24.
  const Case cases[] = {
      {"", TextMetrics::unbounded, {0, 0}, 0},
      {"abcd", TextMetrics::unbounded, {20, 12}, 1},
      {"漢字", TextMetrics::unbounded, {20, 12}, 1},
      {"e\xCC\x81", TextMetrics::unbounded, {5, 12}, 1},  // combining accent takes no width
      {"ab\ncd", TextMetrics::unbounded, {10, 24}, 2},
      {"aa bb cc", 25, {25, 24}, 2},  // "aa bb" fits exactly, "cc" wraps
      {"aaaaaaaa", 20, {20, 24}, 2},  // a long word breaks between characters
      {"aa    bb", 15, {10, 24}, 2},  // spaces at a line end take no width
  };
  for (const auto& c : cases) {
    auto layout = TextMetrics::layout(c.text, font, c.width);
    EXPECT_EQ(layout.size, c.expected) << c.text;
    EXPECT_EQ(layout.lines.size(), c.lines) << c.text;
  }
  // The last argument caps the number of lines. At width 15 the text would wrap after "a b", yet
  // the height stays at one line, 12.
  EXPECT_EQ(TextMetrics::size("a b c d", font, 15, 1).height, 12);
}

TEST(TextRangeTest, CountsUtf16Units) {
  // The literal is split because a hex escape takes in every hex digit that follows, and b is one.
  std::string text =
      "a\xF0\x9F\x98\x80"
      "b";  // a, emoji (2 units), b
  EXPECT_EQ(utf16Length(text), 4u);
  EXPECT_EQ(replacing(text, {1, 2}, "X"), "aXb");
  // Stepping back from 3 takes both units of the emoji, never half a pair. At 0 nothing comes
  // before, so the range is empty.
  EXPECT_EQ(characterBefore(text, 3), (TextRange{1, 2}));
  EXPECT_EQ(characterBefore(text, 0), (TextRange{0, 0}));
  EXPECT_EQ(decodeUtf8("\xFF"
                       "a"),
            (std::vector<char32_t>{0xFFFD, U'a'}));
}

// Overlong forms, surrogates and values above U+10FFFF are malformed: each
// of their bytes is one U+FFFD, and the strict validator refuses them too.
TEST(TextRangeTest, DecodingIsStrictAtEveryBoundary) {
  constexpr char32_t bad = 0xFFFD;
  // Rows sit on both sides of each boundary. DF BF is U+07FF, the last value that fits two bytes,
  // and E0 A0 80 is U+0800, the first that needs three; E0 9F BF would spell U+07FF again in three
  // bytes and is therefore overlong.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<char32_t> decoded;
  } cases[] = {
      {"last 1-byte", "\x7F", {0x7F}},
      {"first 2-byte", "\xC2\x80", {0x80}},
      {"last 2-byte", "\xDF\xBF", {0x7FF}},
      {"overlong NUL", "\xC0\x80", {bad, bad}},
      {"overlong 2-byte", "\xC1\xBF", {bad, bad}},
      {"first 3-byte", "\xE0\xA0\x80", {0x800}},
      {"overlong 3-byte", "\xE0\x9F\xBF", {bad, bad, bad}},
      {"last before surrogates", "\xED\x9F\xBF", {0xD7FF}},
      {"first surrogate", "\xED\xA0\x80", {bad, bad, bad}},
      {"last surrogate", "\xED\xBF\xBF", {bad, bad, bad}},
      {"surrogate pair encoded apart", "\xED\xA0\xBD\xED\xB8\x80", {bad, bad, bad, bad, bad, bad}},
      {"first after surrogates", "\xEE\x80\x80", {0xE000}},
      {"last 3-byte", "\xEF\xBF\xBF", {0xFFFF}},
      {"first 4-byte", "\xF0\x90\x80\x80", {0x10000}},
      {"overlong 4-byte", "\xF0\x8F\xBF\xBF", {bad, bad, bad, bad}},
      {"last code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
      {"above the last code point", "\xF4\x90\x80\x80", {bad, bad, bad, bad}},
      {"lead F5", "\xF5\x80\x80\x80", {bad, bad, bad, bad}},
      {"5-byte form", "\xF8\x88\x80\x80\x80", {bad, bad, bad, bad, bad}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeUtf8(c.bytes), c.decoded);
    // No row encodes a genuine U+FFFD, so finding one in the expected list means the bytes are
    // malformed.
    const bool wellFormed = std::find(c.decoded.begin(), c.decoded.end(), bad) == c.decoded.end();
    EXPECT_EQ(platform::isValidUtf8(c.bytes), wellFormed);
  }
}

// Positions and lengths must agree on malformed text, or an edit at the end
// leaves the text shorter than its length.
TEST(TextRangeTest, MalformedBytesAreOneUnitForLengthsAndOffsets) {
  // In the last row the two stray bytes count one unit each, the emoji two and z one, 5 in all.
  const struct {
    std::string text;
    std::size_t units;
  } cases[] = {
      {"\xF6\xF6~\n", 4},  // 4-byte leads without continuation bytes
      {"a\xF0\x9F"
       "b",
       4},              // a cut emoji
      {"\xE2\x82", 2},  // a cut 3-byte character at the end
      {"\xC3(", 2},
      {"\x80\x80"
       "\xF0\x9F\x98\x80"
       "z",
       5},  // stray continuation bytes before an emoji
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
    // The offset after the last unit has to be the byte size, or the end of the text could not be
    // addressed.
    EXPECT_EQ(utf8Offset(c.text, c.units), c.text.size()) << c.text;
    AttributedString text(c.text);
    // The last unit of each row is a single character or a single malformed byte, so deleting it
    // never splits a surrogate pair and the length drops by exactly one.
    text.deleteCharacters({text.length() - 1, 1});
    EXPECT_EQ(text.length(), c.units - 1) << c.text;
    EXPECT_EQ(utf16Length(text.string()), text.length()) << c.text;
  }
}
