#include "platform/foundation/TextCase.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct UpperCaseCase {
  std::string text;
  std::string expected;
};

class UpperCasing : public testing::TestWithParam<UpperCaseCase> {};

TEST_P(UpperCasing, MapsEveryLetterToItsFullCapitalForm) {
  EXPECT_EQ(platform::uppercased(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, UpperCasing,
                         testing::Values(UpperCaseCase{"", ""}, UpperCaseCase{"text_area 1", "TEXT_AREA 1"},
                                         UpperCaseCase{"éàç", "ÉÀÇ"},
                                         UpperCaseCase{"straße", "STRASSE"},        // one letter becomes two
                                         UpperCaseCase{"\xEF\xAC\x81le", "FILE"},   // the ligature fi
                                         UpperCaseCase{"radıo", "RADIO"},           // dotless i
                                         UpperCaseCase{"ſelect", "SELECT"},         // long s
                                         UpperCaseCase{"ΐ", "\u0399\u0308\u0301"},  // three capitals
                                         UpperCaseCase{"ǆ ǅ", "Ǆ Ǆ"}, UpperCaseCase{"привет", "ПРИВЕТ"},
                                         UpperCaseCase{"𐐨", "𐐀"},  // outside the basic plane
                                         UpperCaseCase{"日本 ✓", "日本 ✓"}));

TEST(UpperCasing, KeepsBytesThatAreNotUTF8) {
  EXPECT_EQ(platform::uppercased("a\xFF"
                                 "b\xC3"),
            "A\xFF"
            "B\xC3");
  EXPECT_EQ(platform::uppercased("\xED\xA0\x80x"), "\xED\xA0\x80X");  // an encoded surrogate
}

TEST(AsciiLowerCasing, LowersAsciiLettersOnly) {
  EXPECT_EQ(platform::asciiLowercased("Example.COM"), "example.com");
  EXPECT_EQ(platform::asciiLowercased("\u00c9T\u00c9 \xFF"), "\u00c9t\u00c9 \xFF");  // other bytes stay
}

}  // namespace
