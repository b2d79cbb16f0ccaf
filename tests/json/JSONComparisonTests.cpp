/*
 * Pins down how JSON values compare and how they pass through the decoding and encoding layer
 * built on nlohmann::json. The comparison table runs six operators over each pair, so a row shows
 * equality and ordering together. The coding tests turn parsed documents into JSON values, check
 * the resulting kind, then encode them again and compare with the source document. Number kinds
 * matter throughout, because whole doubles are turned into integers on both ways.
 */
#include "json/JSON.hpp"
#include "platform/coding/Decoder.hpp"
#include "tests/json/Printing.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace json {
namespace {

TEST(JSONComparisonTest, OperatorTable) {
  // Used on both sides of a row below: an unsupported value is not equal even to itself, so != is
  // true for it.
  const JSON date(Object(Unsupported{"Date"}));
  struct Case {
    const char* name;
    JSON left;
    JSON right;
    bool eq, lt, le, ge, gt;
  };
  // Ordering exists for numbers and strings only. For booleans, arrays, dictionaries and null, <=
  // and >= hold just when the two sides are equal, so true vs false is false under <, <=, >= and >
  // alike. Numbers compare by value across kinds: 1 equals 1.0, also deep inside containers, and
  // -1 stays below the unsigned maximum, which a plain cast to unsigned would make equal.
  const std::vector<Case> cases{
      {"true vs 1", JSON(true), JSON(1), false, false, false, false, false},
      {"1 vs 1.0", JSON(1), JSON(1.0), true, false, true, true, false},
      {"1 vs 2", JSON(1), JSON(2), false, true, true, false, false},
      {"2 vs 1", JSON(2), JSON(1), false, false, false, true, true},
      {"-1 vs unsigned max", JSON(-1), JSON(UINT64_MAX), false, true, true, false, false},
      {"b vs a", JSON("b"), JSON("a"), false, false, false, true, true},
      {"a vs a", JSON("a"), JSON("a"), true, false, true, true, false},
      {"true vs false", JSON(true), JSON(false), false, false, false, false, false},
      {"true vs true", JSON(true), JSON(true), true, false, true, true, false},
      {"[1,2] vs [1,2]", JSON::parseJSON("[1,2]"), JSON::parseJSON("[1,2]"), true, false, true, true, false},
      {"[1] vs [2]", JSON::parseJSON("[1]"), JSON::parseJSON("[2]"), false, false, false, false, false},
      {"dictionaries", JSON::parseJSON(R"({"a":[1]})"), JSON::parseJSON(R"({"a":[1.0]})"), true, false, true, true,
       false},
      {"null vs null", JSON(), JSON(), true, false, true, true, false},
      {"unknown vs unknown", date, date, false, false, false, false, false},
      {"number vs string", JSON(1), JSON("1"), false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.left == c.right, c.eq);
    EXPECT_EQ(c.left != c.right, !c.eq);
    EXPECT_EQ(c.left < c.right, c.lt);
    EXPECT_EQ(c.left <= c.right, c.le);
    EXPECT_EQ(c.left >= c.right, c.ge);
    EXPECT_EQ(c.left > c.right, c.gt);
  }
}

TEST(JSONCodingTest, DecodesAnyInput) {
  struct Case {
    const char* text;
    Type type;
    std::optional<Number::Kind> kind;
  };
  const std::vector<Case> cases{
      {"true", Type::boolean, Number::Kind::boolean},
      {"3", Type::number, Number::Kind::int64},
      {"3.0", Type::number, Number::Kind::int64},
      {"18446744073709551615", Type::number, Number::Kind::uint64},
      {"3.5", Type::number, Number::Kind::float64},
      {"\"t\"", Type::string, std::nullopt},
      {"null", Type::null, std::nullopt},
      {"[1,[true,\"x\"]]", Type::array, std::nullopt},
      {"{\"a\":{\"b\":null}}", Type::dictionary, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const nlohmann::json document = nlohmann::json::parse(c.text);
    const JSON decoded = JSON::decode(platform::coding::Decoder(document));
    EXPECT_EQ(decoded.type(), c.type);
    EXPECT_TRUE(decoded.exists());
    // Rows without a number or boolean carry no kind, and the optional number must not be
    // dereferenced for them.
    if (c.kind) {
      EXPECT_EQ(decoded.object().number()->kind(), *c.kind);
    }
    nlohmann::json encoded;
    decoded.encode(encoded);
    // The text 3.0 decodes to an int64 and is encoded as the integer 3. The check still holds
    // because nlohmann::json compares integers and floats by value.
    EXPECT_EQ(encoded, document);
  }
  const nlohmann::json document = nlohmann::json::parse(R"({"a":[1,{"b":"c"}]})");
  EXPECT_EQ(JSON::decode(document)("a", 1, "b"), JSON("c"));
  // get<JSON>() goes through the library's from_json hook, so this covers the implicit conversion
  // as well as the explicit decode().
  EXPECT_EQ(document.get<JSON>(), JSON::parseJSON(R"({"a":[1,{"b":"c"}]})"));
  // A missing member decodes as the null value.
  const JSON missing = JSON::decode(platform::coding::Decoder(document)["x"]);
  EXPECT_EQ(missing.type(), Type::null);
  // This differs from a failed subscript on a JSON value, which yields a null that does not exist.
  EXPECT_TRUE(missing.exists());
}

TEST(JSONCodingTest, EncodesNumbersExactly) {
  struct Case {
    JSON value;
    const char* text;
  };
  // A double with a whole value is written as an integer while it fits in 64 bits: 1e19 lies below
  // the unsigned maximum of about 1.8e19 and gets all its digits, but 1e20 does not fit and stays
  // a float. Unsupported and absent values are written as null.
  const std::vector<Case> cases{
      {JSON(2.0), "2"},
      {JSON(2.5), "2.5"},
      {JSON(-7), "-7"},
      {JSON(UINT64_MAX), "18446744073709551615"},
      {JSON(Object(Number(std::uint8_t{200}))), "200"},
      {JSON(1e19), "10000000000000000000"},
      {JSON(1e20), "1e+20"},
      {JSON(true), "true"},
      {JSON(Object(Unsupported{"Date"})), "null"},
      {JSON(Object(Object::Dictionary{{"a", Absent{}}})), R"({"a":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Copy initialization uses the library's to_json hook, whereas the check after the loop calls
    // encode() directly.
    nlohmann::json encoded = c.value;
    EXPECT_EQ(encoded.dump(), c.text);
  }
  nlohmann::json two;
  JSON(2.0).encode(two);
  EXPECT_TRUE(two.is_number_integer());
}

}  // namespace
}  // namespace json
