#include "platform/foundation/Utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <utility>

namespace {

std::span<const std::uint8_t> bytesOf(const std::string& text, std::size_t from, std::size_t to) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()) + from, to - from);
}

struct Case {
  const char* name;
  std::string text;
  std::optional<std::size_t> badAt;  // the first byte after which no ending can make the text valid
  bool complete;                     // valid and no character left open
};

const Case cases[] = {
    {"ascii", "hello", std::nullopt, true},
    {"two-byte", "\xC3\xA9", std::nullopt, true},
    {"four-byte between ascii", "a\xF0\x9F\x98\x80z", std::nullopt, true},
    {"long ascii then a three-byte", std::string(20, 'a') + "\xE2\x82\xAC", std::nullopt, true},
    {"cut at the end", "ok\xF0\x9F\x98", std::nullopt, false},
    {"surrogate", "ab\xED\xA0\x80", 3, false},
    {"overlong two-byte", "\xC0\x80", 0, false},
    {"overlong three-byte", "x\xE0\x80\x80", 2, false},
    {"above the last code point", "\xF4\x90\x80\x80", 1, false},
    {"lone continuation", "abc\x80", 3, false},
    {"missing continuation", "\xE2\x82(", 2, false},
    {"lead F5", "\xF5", 0, false},
    {"bad byte behind long ascii", std::string(20, 'a') + "\xFF" + "b", 20, false},
};

TEST(Utf8Validator, CutAnywhereGivesTheWholeTextsVerdictInThePieceThatBringsTheBadByte) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::isValidUtf8(c.text), c.complete);
    const std::size_t n = c.text.size();
    for (std::size_t cut = 0; cut <= n; ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      platform::Utf8Validator validator;
      const bool badInFirst = c.badAt && *c.badAt < cut;
      EXPECT_EQ(validator.add(bytesOf(c.text, 0, cut)), !badInFirst);
      EXPECT_EQ(validator.add(bytesOf(c.text, cut, n)), !c.badAt);
      EXPECT_EQ(validator.isComplete(), c.complete);
    }
    platform::Utf8Validator byteByByte;
    std::optional<std::size_t> firstRefused;
    for (std::size_t i = 0; i < n && !firstRefused; ++i) {
      if (!byteByByte.add(bytesOf(c.text, i, i + 1))) firstRefused = i;
    }
    EXPECT_EQ(firstRefused, c.badAt);
  }
}

TEST(Utf8Validator, ResetStartsOverAfterAFailureOrAnOpenCharacter) {
  platform::Utf8Validator validator;
  EXPECT_FALSE(validator.add(bytesOf("\xFF", 0, 1)));
  EXPECT_FALSE(validator.add(bytesOf("a", 0, 1)));
  validator.reset();
  EXPECT_TRUE(validator.add(bytesOf("\xC3", 0, 1)));
  validator.reset();
  EXPECT_TRUE(validator.isComplete());
  // The dropped character is not continued.
  EXPECT_FALSE(validator.add(bytesOf("\xA9", 0, 1)));
}

}  // namespace

namespace {

TEST(Utf8CodePoint, ReadsCharactersOfEachLength) {
  const std::pair<std::string, char32_t> characters[] = {
      {"A", U'A'}, {"\xC3\xA9", U'\u00E9'}, {"\xE2\x80\xAE", U'\u202E'}, {"\xF4\x8F\xBF\xBF", U'\U0010FFFF'}};
  for (const auto& [text, expected] : characters) {
    EXPECT_EQ(platform::utf8CodePoint(bytesOf(text, 0, text.size())), expected) << text;
  }
}

}  // namespace
