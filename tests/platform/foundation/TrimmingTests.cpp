#include "platform/foundation/Trimming.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Trimming, RemovesWhiteSpaceAndLineBreaksAtBothEndsOnly) {
  struct Case {
    std::string text;
    std::string expected;
  };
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

}  // namespace
