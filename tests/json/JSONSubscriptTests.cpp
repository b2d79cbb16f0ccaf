/*
 * Exercises access by key, position and path, together with iteration over the contents. A failed
 * read returns a null that carries the error explaining it, and further subscripts pass that error
 * on. A failed write changes nothing and is silent. Copies stay independent when one of them is
 * written to, and values that are not containers iterate as empty.
 */
#include "json/JSON.hpp"
#include "tests/json/Printing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace json {
namespace {

TEST(JSONSubscriptTest, LookupsRecordWhyTheyFailed) {
  const JSON list = JSON::parseJSON("[1,2,3]");
  const JSON dict = JSON::parseJSON(R"({"a":1,"n":{"b":1}})");
  const JSON date(Object(Unsupported{"Date"}));
  struct Case {
    const char* name;
    JSON result;
    std::optional<JSONError> error;
  };
  // With dict("x", "b") the missing x fails first, and looking up b in the resulting null must
  // keep notExist instead of turning into wrongType. Negative positions are out of bounds and do
  // not count from the end.
  const std::vector<Case> cases{
      {"position 5", list[5], JSONError::indexOutOfBounds},
      {"position -1", list[-1], JSONError::indexOutOfBounds},
      {"missing key", dict["b"], JSONError::notExist},
      {"key in a number", dict("a", "x"), JSONError::wrongType},
      {"key on an array", list["a"], JSONError::wrongType},
      {"position on a dictionary", dict[0], JSONError::wrongType},
      {"first failure survives", dict("x", "b"), JSONError::notExist},
      {"unsupported hands on its error", date["a"], JSONError::unsupportedType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result.type(), Type::null);
    EXPECT_EQ(c.result.error(), c.error);
    EXPECT_FALSE(c.result.exists());
  }
  EXPECT_EQ(list[1], JSON(2));
  EXPECT_EQ(dict("n", "b"), JSON(1));
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ((dict[JSONPath{"n", "b"}]), JSON(1));
  EXPECT_EQ(dict[JSONPath{}], dict);
}

TEST(JSONSubscriptTest, PathWritesNeverCreateLevels) {
  struct Case {
    const char* name;
    const char* start;
    JSONPath path;
    JSON value;
    const char* expected;
  };
  // Only the last step of a path may add something, and only a dictionary key. Position 3 in a
  // list of three does not append, a missing level on the way is not created, and an empty path
  // does not replace the root. Writing null stores null under the key and does not remove it.
  const std::vector<Case> cases{
      {"nested replace", R"({"a":{"b":1}})", {"a", "b"}, JSON(2), R"({"a":{"b":2}})"},
      {"missing intermediate", "{}", {"a", "b"}, JSON(2), "{}"},
      {"new key at the end", "{}", {"a"}, JSON(2), R"({"a":2})"},
      {"position out of bounds", "[1,2,3]", {3}, JSON(9), "[1,2,3]"},
      {"position in a nested array", R"({"a":[1,[2]]})", {"a", 1, 0}, JSON("x"), R"({"a":[1,["x"]]})"},
      {"null value keeps the key", R"({"a":1})", {"a"}, JSON(), R"({"a":null})"},
      {"empty path", R"({"a":1})", {}, JSON(2), R"({"a":1})"},
      {"key into a number", R"({"a":1})", {"a", "b"}, JSON(2), R"({"a":1})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JSON value = JSON::parseJSON(c.start);
    value.set(c.path, c.value);
    EXPECT_EQ(value, JSON::parseJSON(c.expected));
  }
}

TEST(JSONSubscriptTest, WritesLeaveCopiesAlone) {
  JSON original = JSON::parseJSON(R"({"a":{"b":[1,2]}})");
  const JSON copy = original;
  // The callback edits the nested list in place through its reference, and the result must show up
  // in the original but not in the copy taken before.
  original.update({"a", "b"}, [](JSON& list) { list.set(0, JSON(9)); });
  EXPECT_EQ(original("a", "b", 0), JSON(9));
  EXPECT_EQ(copy("a", "b", 0), JSON(1));
}

TEST(JSONCollectionTest, IteratesPairs) {
  std::vector<std::pair<std::string, JSON>> seen;
  for (auto entry : JSON::parseJSON(R"(["x","y"])")) {
    seen.push_back(entry);
  }
  ASSERT_EQ(seen.size(), 2U);
  // Array entries use their position, written as text, as the key.
  EXPECT_EQ(seen[0].first, "0");
  EXPECT_EQ(seen[1], std::make_pair(std::string("1"), JSON("y")));

  const JSON dict = JSON::parseJSON(R"({"b":2,"a":1})");
  std::vector<std::string> keys;
  for (auto [key, value] : dict) {
    keys.push_back(key);
  }
  // Dictionary keys are visited in sorted order, not in the order of the source text.
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(dict.count(), 2U);
  EXPECT_TRUE(dict.startIndex() < dict.endIndex());
  EXPECT_FALSE(dict.endIndex() < dict.startIndex());
  // index() returns the position after the one given, so two steps from the start of two entries
  // reach the end.
  EXPECT_EQ(dict.index(dict.index(dict.startIndex())), dict.endIndex());

  // Text counts as a scalar here and is not walked character by character.
  for (const JSON& scalar : {JSON(1), JSON("text"), JSON()}) {
    EXPECT_TRUE(scalar.isEmpty());
    EXPECT_EQ(scalar.begin(), scalar.end());
    EXPECT_EQ(scalar.startIndex(), scalar.endIndex());
    EXPECT_FALSE(scalar.startIndex() < scalar.endIndex());
  }
}

}  // namespace
}  // namespace json
