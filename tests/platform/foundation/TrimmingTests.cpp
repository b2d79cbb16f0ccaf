#include "platform/foundation/Trimming.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string text;
  std::string expected;
};

TEST(Trimming, RemovesWhiteSpaceAndLineBreaksAtBothEndsOnly) {
  const Case cases[] = {
      {"  hello\n", "hello"},
      {"\t\r\n word one \v\f", "word one"},
      {"   ", ""},
      {"", ""},
      {"\u00a0\u2028\u3000x\u2029\u0085\u202f", "x"},  // no-break, line and paragraph separators, ideographic
      {"a\u3000b", "a\u3000b"},
      {"\u200bzero width\u200b", "\u200bzero width\u200b"},  // not white space
      {"\u00e9t\u00e9 ", "\u00e9t\u00e9"},
      {" \xff\xfe ", "\xff\xfe"},  // not UTF-8: ASCII white space only
  };
  for (const auto& c : cases) EXPECT_EQ(platform::trimmingWhitespaceAndNewlines(c.text), c.expected) << c.text;
}

TEST(Trimming, RemovesWhatIsNoLetterMarkOrNumberAtBothEnds) {
  const Case cases[] = {
      {" #0069FF;\n", "0069FF"},
      {"\u00a0#0069FF\u00a0", "0069FF"},     // no-break spaces
      {"\u201c#0069FF\u201d", "0069FF"},     // curly quotes
      {"\u00ab\u2018ab\u2019\u00bb", "ab"},  // guillemets, single curly quotes
      {"\u00e9t\u00e9!", "\u00e9t\u00e9"},   // letters of other scripts stay
      {"\u0661\u0662", "\u0661\u0662"},      // Arabic-Indic digits are numbers
      {"a-b c", "a-b c"},                    // inside stays
      {"\U0001F600", ""},                    // a symbol
      {"\"\xff"
       "12\xfe\"",
       "12"},  // not UTF-8: ASCII letters and digits
  };
  for (const auto& c : cases) EXPECT_EQ(platform::trimmingNonAlphanumerics(c.text), c.expected) << c.text;
}

TEST(Trimming, AsciiTrimmingKeepsOtherWhiteSpace) {
  const Case cases[] = {
      {" \t path=/ \r\n", "path=/"},
      {"\u00a0x\u00a0", "\u00a0x\u00a0"},  // a no-break space is not ASCII
      {"a b", "a b"},
      {" \v\f", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::trimmingAsciiWhitespace(c.text), c.expected) << c.text;
}

}  // namespace
