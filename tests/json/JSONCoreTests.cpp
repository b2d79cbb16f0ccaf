/*
 * Covers the base behaviour of the JSON value: its error codes, how stored objects are classified,
 * parsing, nesting limits and merging. Parsing has two entries with different failure styles, a
 * forgiving one that yields null and a strict one that throws. Text is held to a maximum depth,
 * but values built in code can nest far deeper, so copying, comparing, destroying and merging them
 * are exercised at 100,000 levels or more. Writing such values is expected to fail in a controlled
 * way.
 */
#include "json/JSON.hpp"
#include "tests/json/Printing.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace json {

namespace {

using D = Object::Dictionary;
using A = Object::Array;

TEST(JSONErrorTest, CodesAndDescriptions) {
  struct Case {
    JSONError::Code code;
    int rawValue;
    const char* description;
  };
  const std::vector<Case> cases{
      {JSONError::unsupportedType, 999, "It is an unsupported type."},
      {JSONError::indexOutOfBounds, 900, "Array Index is out of bounds."},
      {JSONError::elementTooDeep, 902,
       "Element too deep. Increase maxObjectDepth and make sure there is no reference loop."},
      {JSONError::wrongType, 901, "Couldn't merge, because the JSONs differ in type on top level."},
      {JSONError::notExist, 500, "Dictionary key does not exist."},
      {JSONError::invalidJSON, 490, "JSON is invalid."},
  };
  // Each code has to agree with its raw number and with its text in the description, in what() and
  // in the user info, and the raw number has to lead back to the same error.
  for (const Case& c : cases) {
    const JSONError error(c.code);
    EXPECT_EQ(error.errorCode(), c.rawValue);
    EXPECT_EQ(error.localizedDescription(), c.description);
    EXPECT_STREQ(error.what(), c.description);
    EXPECT_EQ(error.errorUserInfo().at(std::string(JSONError::localizedDescriptionKey)), c.description);
    EXPECT_EQ(JSONError::fromRawValue(c.rawValue), error);
  }
  // Raw numbers outside the known set give an empty optional rather than a default code or type.
  EXPECT_EQ(JSONError::fromRawValue(1), std::nullopt);
  EXPECT_EQ(typeFromRawValue(2), Type::boolean);
  EXPECT_EQ(typeFromRawValue(7), std::nullopt);
}

TEST(JSONClassificationTest, KindsOfObjects) {
  struct Case {
    const char* name;
    JSON value;
    Type type;
    bool unsupported;
  };
  // The storage decides the type, not the numeric value: a boxed false is a boolean, while an
  // unsigned 0 is a number. The null marker and an absent value both classify as null without an
  // error.
  const std::vector<Case> cases{
      {"native true", JSON(true), Type::boolean, false},
      {"boxed boolean", JSON(Object(Number(false))), Type::boolean, false},
      {"integer 1", JSON(1), Type::number, false},
      {"unsigned 0", JSON(Object(Number(std::uint8_t{0}))), Type::number, false},
      {"double", JSON(1.5), Type::number, false},
      {"text", JSON("x"), Type::string, false},
      {"null marker", JSON(Object(Null{})), Type::null, false},
      {"absent", JSON(std::nullopt), Type::null, false},
      {"array", JSON(Object(A{1, 2})), Type::array, false},
      {"dictionary", JSON(Object(D{{"a", 1}})), Type::dictionary, false},
      {"date", JSON(Object(Unsupported{"Date"})), Type::unknown, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.type(), c.type);
    EXPECT_EQ(c.value.error().has_value(), c.unsupported);
  }
  const JSON date(Object(Unsupported{"Date"}));
  EXPECT_EQ(date.error(), JSONError::unsupportedType);
  // An unsupported value keeps Type::unknown and its error, but its object reads as null. exists()
  // tells it apart from a real null, which does exist.
  EXPECT_TRUE(date.object().isNull());
  EXPECT_FALSE(date.exists());
  EXPECT_TRUE(JSON().exists());
}

TEST(JSONClassificationTest, NestedValuesAreStoredRaw) {
  // The JSON wrappers are peeled off when containers are built from them, so the checks below walk
  // down using plain Object accessors alone. The boolean must arrive as a boolean and not as the
  // number 1.
  const JSON inner = JSON::dictionaryLiteral({{"b", JSON(std::vector<JSON>{JSON(1), JSON(true)})}});
  const JSON outer(std::map<std::string, JSON>{{"a", inner}});
  const std::optional<D> raw = outer.dictionaryObject();
  ASSERT_TRUE(raw);
  const D& a = *raw->at("a").dictionary();
  const A& b = *a.at("b").array();
  EXPECT_EQ(b[1].number()->kind(), Number::Kind::boolean);
  EXPECT_EQ(JSON(Object(A{1})).dictionaryObject(), std::nullopt);
}

TEST(JSONParsingTest, ParsesTextAndRefusesBadInput) {
  const JSON value = JSON::parseJSON(R"({"a": [1, -2, 3.5, true, null, "x"], "big": 18446744073709551615})");
  ASSERT_EQ(value.type(), Type::dictionary);
  const JSON a = value["a"];
  EXPECT_EQ(a[0].number()->kind(), Number::Kind::int64);
  EXPECT_EQ(a[1].intValue(), -2);
  EXPECT_EQ(a[2].doubleValue(), 3.5);
  EXPECT_EQ(a[3].type(), Type::boolean);
  EXPECT_EQ(a[4].type(), Type::null);
  EXPECT_EQ(value["big"].number()->kind(), Number::Kind::uint64);
  EXPECT_EQ(value["big"].uInt64Value(), 18446744073709551615ULL);

  // The samples cover truncated input, a trailing comma, a cut-off word, text after the end, a
  // byte that is not valid UTF-8, a number too large for a double, and no input at all.
  for (const char* text : {"{", "[1,]", "nul", "{\"a\":1} x", "\"\xff\"", "1e400", ""}) {
    SCOPED_TRACE(text);
    const JSON bad = JSON::parseJSON(text);
    // The forgiving parser reports failure as an ordinary existing null, so type() and exists()
    // cannot tell it from a parsed null. Callers who need to know must use fromData(), which
    // throws.
    EXPECT_EQ(bad.type(), Type::null);
    EXPECT_TRUE(bad.exists());
    EXPECT_THROW(JSON::fromData(Data(text, text + std::char_traits<char>::length(text))), JSONSerializationError);
  }
  // A top-level scalar needs the fragments option.
  EXPECT_EQ(JSON::parseJSON("3").type(), Type::null);
  // The text needs a name because both iterators passed to Data must come from the same string
  // object.
  const std::string three = "3";
  EXPECT_EQ(JSON::fromData(Data(three.begin(), three.end()), ReadingOptions::fragmentsAllowed).intValue(), 3);
}

TEST(JSONParsingTest, RefusesNestingDeeperThanTheLimit) {
  // Builds balanced brackets, for example [[]] for a depth of 2, so depth is the only reason for a
  // refusal. The limit itself is still accepted, and one level more is not.
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_EQ(JSON::parseJSON(nested(JSONSerialization::maximumDepth)).type(), Type::array);
  const std::string tooDeep = nested(JSONSerialization::maximumDepth + 1);
  EXPECT_EQ(JSON::parseJSON(tooDeep).type(), Type::null);
  EXPECT_THROW(JSON::fromData(Data(tooDeep.begin(), tooDeep.end())), JSONSerializationError);
  // Brackets inside strings do not count.
  const std::string quoted = "[\"" + std::string(2000, '[') + "\"]";
  EXPECT_EQ(JSON::parseJSON(quoted)[0].stringValue().size(), 2000U);
  // Far past the limit: refused, never a crash.
  EXPECT_EQ(JSON::parseJSON(std::string(1'000'000, '[')).type(), Type::null);
}

TEST(JSONDeepValueTest, ProgrammaticNestingIsSafeToCopyCompareDestroyAndWrite) {
  constexpr int depth = 200'000;
  Object deep = A{};
  // Each turn wraps the previous value in a one-element array, leaving an empty array inside
  // 200,000 others. Code that recurses once per level could exhaust the stack on such a value,
  // even in its destructor.
  for (int i = 0; i < depth; ++i) {
    deep = A{std::move(deep)};
  }
  const JSON a(deep);
  const JSON b(deep);
  const JSON copy = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(copy, a);
  EXPECT_THROW((void)a.rawData(), JSONError);
  // The requested budget of 1,000,000 is above the real nesting, yet no text is expected, so
  // raising the option alone does not get such a value written.
  EXPECT_EQ(a.rawString(WritingOptionsDictionary{{writingOptionsKeys::castNilToNSNull, true},
                                                 {writingOptionsKeys::maxObjextDepth, 1'000'000}}),
            std::nullopt);
  nlohmann::json encoded;
  EXPECT_THROW(a.encode(encoded), JSONError);
}

TEST(JSONMergeTest, MergeRules) {
  struct Case {
    const char* name;
    JSON target;
    JSON source;
    JSON expected;
  };
  // Dictionaries merge key by key and recursively, arrays are appended, and other values are
  // replaced by the source. A change of kind is allowed below the top level, as with 1 becoming
  // "s". An unsupported source entry overwrites the old value with null.
  const std::vector<Case> cases{
      {"dictionaries", JSON::parseJSON(R"({"a":1,"b":{"c":1}})"), JSON::parseJSON(R"({"b":{"d":2},"e":3})"),
       JSON::parseJSON(R"({"a":1,"b":{"c":1,"d":2},"e":3})")},
      {"arrays", JSON::parseJSON("[1]"), JSON::parseJSON("[2,3]"), JSON::parseJSON("[1,2,3]")},
      {"numbers", JSON(1), JSON(2), JSON(2)},
      {"nested kind change", JSON::parseJSON(R"({"a":1})"), JSON::parseJSON(R"({"a":"s"})"),
       JSON::parseJSON(R"({"a":"s"})")},
      {"unsupported entry", JSON::parseJSON(R"({"a":1})"), JSON(Object(D{{"a", Unsupported{"Date"}}})),
       JSON::parseJSON(R"({"a":null})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows are const, so merged() returns a new value and leaves its target alone, unlike
    // merge(), which changes the target in place.
    EXPECT_EQ(c.target.merged(c.source), c.expected);
  }

  JSON one(1);
  // A plain try block is used because the error code has to be checked too, not just the type
  // thrown.
  try {
    one.merge(JSON("s"));
    FAIL() << "merge of different kinds must throw";
  } catch (const JSONError& error) {
    EXPECT_EQ(error, JSONError::wrongType);
  }
  // A refused merge must leave the target as it was.
  EXPECT_EQ(one, JSON(1));
}

// Built by hand, so no reader's depth limit stands in the way.
TEST(JSONMergeTest, HandBuiltValuesNestedVeryDeepMerge) {
  // Both values share one chain of 100,000 "a" keys and differ only in the innermost dictionary.
  // The merge has to walk the whole chain before it can add y beside x and join the lists into
  // [1,2]; the final comparison walks it again.
  constexpr int depth = 100'000;
  auto nested = [](Object leaf) {
    for (int i = 0; i < depth; ++i) leaf = Object(D{{"a", std::move(leaf)}});
    return JSON(std::move(leaf));
  };
  JSON target = nested(D{{"x", 1}, {"list", Object::Array{1}}});
  target.merge(nested(D{{"y", 2}, {"list", Object::Array{2}}}));
  EXPECT_EQ(target, nested(D{{"x", 1}, {"y", 2}, {"list", Object::Array{1, 2}}}));
}

}  // namespace
}  // namespace json
