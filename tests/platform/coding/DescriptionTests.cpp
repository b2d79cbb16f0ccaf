/*
 * Checks the text that values and records print for logs. Description builds a record's text field
 * by field through chained calls, while describe and optionalForm print single values. Strings are
 * bare on their own but quoted and escaped inside lists and maps.
 */
#include "tests/platform/coding/TestRecords.hpp"

#include <gtest/gtest.h>

#include <string>

namespace coding_test {
namespace {

using platform::coding::describe;
using platform::coding::optionalForm;

TEST(Description, OneLinePerFieldWithNilForAbsentValues) {
  const std::optional<std::string> type;
  EXPECT_EQ(Description("UserMessage").field("message", std::string("hi")).field("type", type).str(),
            "UserMessage(\n message: hi,\n type: nil\n)");
  // The second argument replaces the one-blank indent, here by a tab. A present optional prints
  // its bare value, without a wrapper.
  EXPECT_EQ(Description("TakeoverDTO", "\t").field("takenOver", std::optional<bool>(true)).field("name", type).str(),
            "TakeoverDTO(\n\ttakenOver: true,\n\tname: nil\n)");
}

TEST(Description, ValuesPrintInTheirLogForm) {
  struct Case {
    std::string actual;
    const char* expected;
  };
  // The row with control characters passes a length of 6, since the NUL among them would otherwise
  // cut the string short. optionalForm differs from describe in that it marks a present value with
  // Optional(...) and quotes it.
  const Case cases[] = {
      {describe(std::string("plain \"text\"")), "plain \"text\""},
      {describe(std::int64_t{-7}), "-7"},
      {describe(120.0), "120.0"},
      {describe(0.25), "0.25"},
      {describe(false), "false"},
      {describe(Sender::agent), "agent"},
      {describe(Format::html), "html"},
      {describe(OpenRawValue<Mood>::fromRawValue("SAD")), "SAD"},
      {describe(std::vector<std::string>{"a", "b\"c"}), R"(["a", "b\"c"])"},
      {describe(std::vector<std::string>{std::string("\\\n\r\t\0\x1f", 6)}), R"(["\\\n\r\t\0\u{1f}"])"},
      {describe(std::vector<std::string>{}), "[]"},
      {describe(std::optional<std::vector<int>>{}), "nil"},
      {describe(std::map<std::string, std::string>{}), "[:]"},
      {describe(std::map<std::string, int>{{"k", 1}}), R"(["k": 1])"},
      {describe(std::vector<Reference>{{"u", 1}}), "[Reference(\n url: u,\n offset: 1\n)]"},
      {describe(std::shared_ptr<Reference>{}), "nil"},
      {optionalForm(std::optional<std::string>("s1")), R"(Optional("s1"))"},
      {optionalForm(std::optional<std::string>{}), "nil"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

}  // namespace
}  // namespace coding_test
