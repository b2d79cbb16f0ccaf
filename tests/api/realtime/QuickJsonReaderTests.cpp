#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "Talvik/api/QuickJsonReader.hpp"

namespace talvik::test {
namespace {

using Json = nlohmann::json;

// Equal values of equal types all the way down: nlohmann counts 1u and 1 equal.
::testing::AssertionResult sameTyped(const Json& lhs, const Json& rhs) {
  if (lhs.type() != rhs.type()) {
    return ::testing::AssertionFailure() << lhs.type_name() << " " << lhs.dump() << " vs " << rhs.type_name() << " "
                                         << rhs.dump();
  }
  if (lhs.is_object() || lhs.is_array()) {
    // The sizes must match before the loop, which checks only `left` against its end; a shorter
    // `rhs` would be walked past its last element.
    if (lhs.size() != rhs.size()) return ::testing::AssertionFailure() << lhs.dump() << " vs " << rhs.dump();
    for (auto left = lhs.begin(), right = rhs.begin(); left != lhs.end(); ++left, ++right) {
      // nlohmann's default object keeps its keys sorted, so walking both in step pairs equal keys
      // whatever their order in the text.
      if (lhs.is_object() && left.key() != right.key()) return ::testing::AssertionFailure() << left.key();
      if (auto same = sameTyped(*left, *right); !same) return same;
    }
    return ::testing::AssertionSuccess();
  }
  if (lhs != rhs) return ::testing::AssertionFailure() << lhs.dump() << " vs " << rhs.dump();
  return ::testing::AssertionSuccess();
}

TEST(QuickJsonReaderTest, UsualTextsReadAsNlohmannReadsThem) {
  const std::string texts[] = {
      "{}",
      "[]",
      " {\n\t\"a\" : 1 \r} ",
      R"({"id":"a","n":2,"neg":-3,"zero":0,"negativeZero":-0,"yes":true,"no":false,"none":null})",
      R"([{"a":[1,[2,{}]]},{"b":"c"}])",
      R"({"k":1,"k":"last"})",
      R"({"t":"a\"b\\c\/d\n\t\r\b\f"})",
      "{\"t\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}",
      R"({"longest":999999999999999999,"lowest":-999999999999999999})",
      std::string(512, '[') + std::string(512, ']'),
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    auto quick = QuickJsonReader::read(text);
    // Has to stop the test here, because the next line dereferences the result.
    ASSERT_TRUE(quick.has_value());
    EXPECT_TRUE(sameTyped(*quick, Json::parse(text)));
  }
}

TEST(QuickJsonReaderTest, AnythingElseIsLeftToTheFullReader) {
  // 1234567890123456789 would fit in 64 bits but has 19 digits, one more than the longest number
  // in the accepted list.
  const std::string texts[] = {
      R"("text")", "5", "true", "",
      R"({"x":1.5})", R"({"x":1e3})", R"({"x":1E3})", R"({"x":-})", R"({"x":01})", R"({"x":-01})",
      R"({"x":1234567890123456789})", R"({"x":NaN})", R"({"x":tru})", R"({"x":nul})",
      R"({"x":"\u00e9"})", R"({"x":"\q"})", "{\"x\":\"a\x01\"}", "{\"x\":\"\xff\"}", "{\"x\":\"\xc3\"}",
      R"({"x":1,})", "[1,]", "[1 2]", R"({x:1})", R"({"x" 1})", R"({"x":"abc)", R"({"x":1} x)", R"({"x":1}})",
      std::string(513, '[') + std::string(513, ']'),
  };
  for (const auto& text : texts) {
    EXPECT_FALSE(QuickJsonReader::read(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace talvik::test
