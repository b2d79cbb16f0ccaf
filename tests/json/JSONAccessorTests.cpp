/*
 * Checks how a JSON value is read as, and overwritten with, C++ types. Reads come in two families:
 * names ending in Value fall back to a default such as 0, empty text or an empty container, while
 * the bare names return an optional that is empty when the stored kind does not fit. The write
 * tests go the other way, starting from a value of another kind and checking which Type and
 * Number::Kind result. Tables of cases drive the broader tests, and SCOPED_TRACE names the row
 * that failed.
 */
#include "json/JSON.hpp"
#include "tests/json/Printing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace json {
namespace {

const JSON list = JSON::parseJSON("[1]");

TEST(JSONAccessorTest, BoolStringAndNumberOfEachKind) {
  struct Case {
    const char* name;
    JSON value;
    bool boolValue;
    std::string stringValue;
    double numberValue;
  };
  // Text and numbers follow different truth rules. The text "2" is false although it converts to
  // the number 2, while the number 2 is true; the text "1" is true.
  const std::vector<Case> cases{
      {"TRUE", JSON("TRUE"), true, "TRUE", 0},
      {"Yes", JSON("Yes"), true, "Yes", 0},
      {"text 1", JSON("1"), true, "1", 1},
      {"no", JSON("no"), false, "no", 0},
      {"text 2", JSON("2"), false, "2", 2},
      {"empty text", JSON(""), false, "", 0},
      {"text 12.5", JSON("12.5"), false, "12.5", 12.5},
      {"abc", JSON("abc"), false, "abc", 0},
      {"number 2", JSON(2), true, "2", 2},
      {"number 0.0", JSON(0.0), false, "0", 0},
      {"number 2.5", JSON(2.5), true, "2.5", 2.5},
      {"true", JSON(true), true, "true", 1},
      {"false", JSON(false), false, "false", 0},
      {"array", list, false, "", 0},
      {"null", JSON(), false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.boolValue(), c.boolValue);
    EXPECT_EQ(c.value.stringValue(), c.stringValue);
    EXPECT_EQ(c.value.numberValue().doubleValue(), c.numberValue);
  }
  // The loop compares numbers as double, so it cannot see which kind a fallback zero has. Text
  // that is no number gives an int64 zero, an array a float64 zero.
  EXPECT_EQ(JSON("abc").numberValue().kind(), Number::Kind::int64);
  EXPECT_EQ(list.numberValue().kind(), Number::Kind::float64);
}

TEST(JSONAccessorTest, OptionalFormsGiveValuesOnlyForTheirKind) {
  // A boolean also answers as the number 1, but the number 1 does not answer as a boolean. Text
  // converts only through the Value form: "12" has no int_(), yet its intValue() is 12.
  EXPECT_EQ(JSON(true).int_(), 1);
  EXPECT_EQ(JSON(true).number()->kind(), Number::Kind::int64);
  EXPECT_EQ(JSON("12").int_(), std::nullopt);
  EXPECT_EQ(JSON("12").intValue(), 12);
  EXPECT_EQ(JSON("12.5").intValue(), 12);
  EXPECT_EQ(JSON(1).string(), std::nullopt);
  EXPECT_EQ(JSON(1).bool_(), std::nullopt);
  EXPECT_EQ(JSON(true).bool_(), true);
  EXPECT_EQ(list.array()->size(), 1U);
  EXPECT_EQ(JSON(1).array(), std::nullopt);
  EXPECT_TRUE(list.dictionaryValue().empty());
  EXPECT_TRUE(JSON(1).arrayValue().empty());
  EXPECT_EQ(JSON().null(), Null{});
  EXPECT_EQ(JSON(0).null(), std::nullopt);
}

TEST(JSONAccessorTest, NumericConversionsFollowTheStoredKind) {
  const JSON big(300);
  // A stored integer that does not fit keeps its low bits: 300 - 256 = 44, and -1 becomes 65535 in
  // 16 bits.
  EXPECT_EQ(big.int8Value(), 44);
  EXPECT_EQ(big.uInt8Value(), 44);
  EXPECT_EQ(JSON(-1).uInt16Value(), 65535);
  EXPECT_EQ(JSON(-1).uInt64Value(), UINT64_MAX);
  // Stored doubles are cut toward zero and clamped to the target's range instead of wrapping, so
  // 300.0 gives 127 as int8 where the integer 300 gave 44. NaN gives 0.
  EXPECT_EQ(JSON(12.9).int32Value(), 12);
  EXPECT_EQ(JSON(-12.9).int64(), -12);
  EXPECT_EQ(JSON(1e300).int64Value(), INT64_MAX);
  EXPECT_EQ(JSON(-1e300).uInt32Value(), 0U);
  EXPECT_EQ(JSON(300.0).int8Value(), 127);
  EXPECT_EQ(JSON(std::nan("")).intValue(), 0);
  EXPECT_FLOAT_EQ(JSON(0.1).floatValue(), 0.1F);
  // A double cannot hold this integer exactly. The literal and the conversion both round to 2^64,
  // so an exact comparison still works.
  EXPECT_EQ(JSON(UINT64_MAX).doubleValue(), 18446744073709551615.0);
}

TEST(JSONAccessorTest, WritesReclassify) {
  struct Case {
    const char* name;
    std::function<void(JSON&)> write;
    Type type;
    Number::Kind kind;
  };
  // A signed 8-bit write is stored as int64, whereas uint8, int16, uint32 and float keep a kind of
  // their own. A Number holding a boolean makes the whole value a boolean, not a number.
  const std::vector<Case> cases{
      {"int8 1", [](JSON& v) { v.setInt8(1); }, Type::number, Number::Kind::int64},
      {"int8Value 0", [](JSON& v) { v.setInt8Value(0); }, Type::number, Number::Kind::int64},
      {"uInt8", [](JSON& v) { v.setUInt8(1); }, Type::number, Number::Kind::uint8},
      {"int16", [](JSON& v) { v.setInt16Value(1); }, Type::number, Number::Kind::int16},
      {"uInt32", [](JSON& v) { v.setUInt32(1); }, Type::number, Number::Kind::uint32},
      {"float", [](JSON& v) { v.setFloatValue(1); }, Type::number, Number::Kind::float32},
      {"bool true", [](JSON& v) { v.setBool(true); }, Type::boolean, Number::Kind::boolean},
      {"boolean number", [](JSON& v) { v.setNumber(Number(true)); }, Type::boolean, Number::Kind::boolean},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JSON value("before");
    c.write(value);
    EXPECT_EQ(value.type(), c.type);
    EXPECT_EQ(value.object().number()->kind(), c.kind);
  }
  for (auto write : std::vector<std::function<void(JSON&)>>{
           [](JSON& v) { v.setBool(std::nullopt); },
           [](JSON& v) { v.setString(std::nullopt); },
           [](JSON& v) { v.setInt64(std::nullopt); },
           [](JSON& v) { v.setDictionaryObject(std::nullopt); },
           [](JSON& v) { v.setNull(); },
       }) {
    // The start value is unsupported and does not exist, so exists() being true afterwards shows
    // that writing an empty optional stores a real null and also clears the old error.
    JSON value(Object(Unsupported{"Date"}));
    write(value);
    EXPECT_EQ(value.type(), Type::null);
    EXPECT_TRUE(value.exists());
  }
}

TEST(JSONAccessorTest, URLWithAndWithoutPercentEscapes) {
  EXPECT_EQ(JSON("https://example.com/a b").url()->absoluteString(), "https://example.com/a%20b");
  EXPECT_EQ(JSON("https://example.com/a%20b").url()->absoluteString(), "https://example.com/a%20b");
  // Text that already holds an escape is not escaped again, so the raw space left beside %20 makes
  // the whole text unusable as a URL.
  EXPECT_EQ(JSON("https://example.com/a%20b c").url(), std::nullopt);
  EXPECT_EQ(JSON(1).url(), std::nullopt);

  JSON value;
  value.setURL(platform::URL::parse("https://example.com/x?q=1"));
  EXPECT_EQ(value.string(), "https://example.com/x?q=1");
  value.setURL(std::nullopt);
  EXPECT_EQ(value.type(), Type::null);
}

}  // namespace
}  // namespace json
