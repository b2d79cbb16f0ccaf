/*
 * Checks the text and bytes produced from JSON values, and that they can be read back. With the
 * castNilToNSNull option, rawString() accepts absent elements, writes them as null and puts a
 * space after each colon; the plain form refuses them and writes compact or indented text. Both
 * give an empty optional on failure, whereas rawData() throws. Further tests cover the depth
 * budget with its console message, round trips through parseJSON(), and building values from
 * literals.
 */
#include "json/JSON.hpp"
#include "platform/foundation/Console.hpp"
#include "tests/json/Printing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace json {
namespace {

const WritingOptionsDictionary castNil{{writingOptionsKeys::castNilToNSNull, true}};

// Wraps a value in the given number of one-element arrays: 2 levels around 1 give [[1]]. The value
// inside counts as one more level when it is written.
JSON nestedInArrays(JSON inner, int levels) {
  for (int i = 0; i < levels; ++i) {
    inner = JSON(std::vector<JSON>{inner});
  }
  return inner;
}

TEST(JSONOutputTest, OwnBuilderText) {
  struct Case {
    const char* name;
    JSON value;
    std::optional<std::string> text;
  };
  // The default depth budget is 10. Nine arrays leave one level for the number inside, while ten
  // arrays leave none, and even an empty array there is refused. An unsupported element or NaN
  // makes the whole text fail instead of being replaced.
  const std::vector<Case> cases{
      {"absent element", JSON(Object(Object::Array{1, Absent{}, 2})), "[1,null,2]"},
      {"absent entry", JSON(Object(Object::Dictionary{{"k", Absent{}}})), R"({"k": null})"},
      {"nested", JSON::parseJSON(R"({"a":[true,"x",1.5],"b":{}})"), R"({"a": [true,"x",1.5],"b": {}})"},
      {"escapes", JSON(std::vector<JSON>{JSON("a\\b\"c")}), R"(["a\\b\"c"])"},
      {"control characters and keys", JSON::dictionaryLiteral({{"k\"\n", JSON("t\x01\t")}}),
       R"({"k\"\n": "t\u0001\t"})"},
      {"other control characters", JSON(std::vector<JSON>{JSON("\b\f\r\x1f")}), R"(["\b\f\r\u001f"])"},
      {"non-ASCII stays", JSON(std::vector<JSON>{JSON("h\xC3\xA9")}), "[\"h\xC3\xA9\"]"},
      {"unsupported element", JSON(Object(Object::Array{Unsupported{"Date"}})), std::nullopt},
      {"not a number", JSON(std::vector<JSON>{JSON(std::nan(""))}), std::nullopt},
      {"nine arrays deep", nestedInArrays(JSON(1), 9), std::string(9, '[') + "1" + std::string(9, ']')},
      {"ten arrays deep", nestedInArrays(JSON(1), 10), std::nullopt},
      {"empty array ten deep", nestedInArrays(JSON(Object(Object::Array{})), 10), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> text = c.value.rawString(castNil);
    EXPECT_EQ(text, c.text);
    // A string at the top level is written without quotes, so its text is not JSON and cannot be
    // parsed back.
    if (text && c.value.type() != Type::string) {
      // Whatever the builder writes reads back as the same value.
      const JSON reread = JSON::parseJSON(*text);
      EXPECT_EQ(reread.type(), c.value.type());
      // Asking the plain writer doubles as a test for absent elements, which it refuses. Those
      // come back as null, so only the type is compared for them.
      if (c.value.rawString()) {  // holds no absent elements
        EXPECT_EQ(reread, c.value);
      }
    }
  }
  EXPECT_EQ(JSON("a\\\"").rawString(castNil), "a\\\"");  // a top-level string is written as it is
}

TEST(JSONOutputTest, PlatformWriterAndDescriptions) {
  // Keys come out sorted, here a before b, whatever their order in the source text.
  EXPECT_EQ(JSON::parseJSON(R"({"b":[1,2.5],"a":null})").rawString(TextEncoding::utf8, WritingOptions::none),
            R"({"a":null,"b":[1,2.5]})");
  EXPECT_EQ(JSON::parseJSON(R"({"a":[1]})").description(), "{\n  \"a\": [\n    1\n  ]\n}");
  EXPECT_EQ(JSON(Object(Object::Array{1, Absent{}})).rawString(), std::nullopt);
  // The letter is outside ASCII, and the writer gives up rather than substitute or escape it.
  EXPECT_EQ(JSON(std::vector<JSON>{JSON("h\xC3\xA9")}).rawString(TextEncoding::ascii), std::nullopt);
  EXPECT_EQ(JSON().description(), "null");
  EXPECT_EQ(JSON(true).description(), "true");
  EXPECT_EQ(JSON(12).description(), "12");
  EXPECT_EQ(JSON(Object(Unsupported{"Date"})).description(), "unknown");
  EXPECT_EQ(JSON(Object(Unsupported{"Date"})).debugDescription(), "unknown");

  // Bytes need an array or dictionary at the top, although rawString() and description() accept a
  // bare scalar.
  EXPECT_THROW((void)JSON(1).rawData(), JSONError);
  const Data bytes = JSON::dictionaryLiteral({{"a", 1}}).rawData();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), R"({"a":1})");
  try {
    (void)JSON("x").rawData();
    FAIL() << "a scalar at the top level must be refused";
  } catch (const JSONError& error) {
    EXPECT_EQ(error, JSONError::invalidJSON);
  }
}

TEST(JSONOutputTest, DepthBudgetFailures) {
  // The capture has to be in place before the calls whose console lines it checks.
  platform::ConsoleCapture console;
  EXPECT_EQ(JSON(1).rawString({{writingOptionsKeys::maxObjextDepth, 0}}), std::nullopt);
  EXPECT_EQ(console.lines(), std::vector<std::string>{"Could not serialize object to JSON because: JSON is invalid."});
  // Dropping the first message lets the last check prove that the later calls printed nothing.
  console.clear();
  // Text is the wrong kind for the budget, which then counts as absent (10).
  EXPECT_EQ(JSON(1).rawString({{writingOptionsKeys::maxObjextDepth, std::string("0")}}), "1");
  // Failing below the top gives nothing without a line.
  EXPECT_EQ(nestedInArrays(JSON(1), 3)
                .rawString({{writingOptionsKeys::castNilToNSNull, true}, {writingOptionsKeys::maxObjextDepth, 2}}),
            std::nullopt);
  EXPECT_TRUE(console.lines().empty());
}

TEST(JSONOutputTest, RoundTripThroughText) {
  const std::vector<std::string> texts{
      R"({"a":[1,-2,3.25,true,false,null,"x\"\\\n\u0001é"],"b":{"c":{}},"d":18446744073709551615})",
      R"([[],[[]],{"":0},1e-7,-0.5])",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const JSON parsed = JSON::parseJSON(text);
    // parseJSON() answers null for text it refuses, and the loop would then compare null with null
    // instead of testing the sample.
    ASSERT_NE(parsed.type(), Type::null);
    for (const std::optional<std::string>& written :
         {parsed.rawString(castNil), parsed.rawString(TextEncoding::utf8, WritingOptions::none),
          std::optional(parsed.description())}) {
      ASSERT_TRUE(written);
      EXPECT_EQ(JSON::parseJSON(*written), parsed) << *written;
    }
  }
}

TEST(JSONLiteralTest, LiteralsAndRawValues) {
  // The key a appears twice and the later value wins, so the result holds 2.
  const JSON dict = JSON::dictionaryLiteral({{"a", 1}, {"b", JSON::arrayLiteral({"x", 2.5, true, nullptr})}, {"a", 2}});
  EXPECT_EQ(dict, JSON::parseJSON(R"({"a":2,"b":["x",2.5,true,null]})"));
  EXPECT_EQ(JSON(7).type(), Type::number);
  EXPECT_EQ(JSON(7.5).type(), Type::number);
  EXPECT_EQ(JSON(true).type(), Type::boolean);
  EXPECT_EQ(JSON("s").type(), Type::string);
  // Construction from a raw value is refused for an unsupported object, while the JSON constructor
  // accepts one and records an error.
  EXPECT_EQ(JSON::fromRawValue(Unsupported{"Date"}), std::nullopt);
  EXPECT_EQ(JSON::fromRawValue(Object(5))->rawValue(), Object(5));
}

}  // namespace
}  // namespace json
