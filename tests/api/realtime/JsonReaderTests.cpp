#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "Talvik/api/JsonReader.hpp"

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
    if (lhs.size() != rhs.size()) return ::testing::AssertionFailure() << lhs.dump() << " vs " << rhs.dump();
    for (auto left = lhs.begin(), right = rhs.begin(); left != lhs.end(); ++left, ++right) {
      if (lhs.is_object() && left.key() != right.key()) return ::testing::AssertionFailure() << left.key();
      if (auto same = sameTyped(*left, *right); !same) return same;
    }
    return ::testing::AssertionSuccess();
  }
  if (lhs != rhs) return ::testing::AssertionFailure() << lhs.dump() << " vs " << rhs.dump();
  return ::testing::AssertionSuccess();
}

// Texts read eight bytes at a time: a quote, an escape, a multibyte character
// or the closing quote at every place in the eight.
std::string textsWithEveryOffset() {
  std::string members;
  for (std::size_t offset = 0; offset <= 16; ++offset) {
    const std::string lead(offset, 'a');
    members += (offset ? "," : "") + std::string("\"") + lead + "\\\"" + lead + "\xc3\xa9" + lead + "\\u00e9" + lead +
               "\":\"" + lead + "\"";
  }
  return "{" + members + "}";
}

TEST(JsonReaderTest, TextsReadAsNlohmannReadsThem) {
  const std::string texts[] = {
      textsWithEveryOffset(),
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
      R"({"x":1.5,"y":1e3,"z":1E3,"w":-0.0,"v":2.5e-3,"u":1E+2,"tiny":1e-400})",
      R"({"big":18446744073709551615,"bigger":18446744073709551616,"low":-9223372036854775808,"lower":-9223372036854775809})",
      R"({"x":"\u00e9\u20AC\ud83d\ude00\u0000"})",
      "\xef\xbb\xbf{\"after\":\"mark\"}",
      std::string("{\"ends\":\"at zero\"} \0 ignored", 28),
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    auto read = JsonReader::read(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(sameTyped(*read, Json::parse(text)));
  }
}

TEST(JsonReaderTest, AnythingElseGivesNothing) {
  const std::string texts[] = {
      R"("text")",
      "5",
      "true",
      "",
      " ",
      "\xef\xbb{}",
      " \xef\xbb\xbf{}",
      R"({"x":-})",
      R"({"x":01})",
      R"({"x":-01})",
      R"({"x":1.})",
      R"({"x":.5})",
      R"({"x":1e})",
      R"({"x":+1})",
      R"({"x":1e999})",
      R"({"x":-1e999})",
      R"({"x":NaN})",
      R"({"x":tru})",
      R"({"x":nul})",
      R"({"x":"\ud800"})",
      R"({"x":"\udc00"})",
      R"({"x":"\ud800\u0041"})",
      R"({"x":"\u00g0"})",
      R"({"x":"\u00e"})",
      R"({"x":"\q"})",
      "{\"x\":\"a\x01\"}",
      "{\"x\":\"abcdefghijk\x01\"}",
      "{\"x\":\"abcdefghijk\\q\"}",
      "{\"x\":\"\xff\"}",
      "{\"x\":\"\xc3\"}",
      "{\"x\":\"\xed\xa0\x80\"}",
      R"({"x":1,})",
      "[1,]",
      "[1 2]",
      R"({x:1})",
      R"({"x" 1})",
      R"({"x":"abc)",
      R"({"x":1} x)",
      R"({"x":1}})",
      std::string(513, '[') + std::string(513, ']'),
      std::string("{\"x\":\0}", 7),
  };
  for (const auto& text : texts) {
    EXPECT_FALSE(JsonReader::read(text).has_value()) << text;
  }
}

// Takes the "data" member as the object its text holds, every other member as it stands.
class HeldDataReader final : public JsonReader::MemberVisitor {
public:
  bool visit(const std::string& name, JsonReader::Member& value) override {
    Json read;
    if (name == "data" && value.heldObject(read)) {
      held = std::move(read);
      return true;
    }
    return value.value(read);
  }
  std::optional<Json> held;
};

// Every ASCII byte of a text as a \u escape, as a frame may send it.
std::string escapedByCode(const std::string& text) {
  std::string escaped;
  for (const char byte : text) {
    char code[8];
    if (static_cast<unsigned char>(byte) >= 0x80) {
      escaped += byte;
    } else {
      std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(byte));
      escaped += code;
    }
  }
  return escaped;
}

// The JSON text inside a frame's text member is read in the frame's own pass,
// straight from the escaped bytes: it gives what reading the text alone gives,
// and where that gives no object, the member is still unread.
TEST(JsonReaderTest, TextHeldInAMemberReadsAsTheTextAlone) {
  const std::string texts[] = {
      textsWithEveryOffset(),
      R"({"message":"a \"quoted\" \\ text \/","n":-1.5e3,"big":18446744073709551615,"ok":true,"none":null})",
      R"({"list":[1,{"x":[]},"\u00e9\ud83d\ude00"],"t":"a\"b\\c\n\t"})",
      "{\"t\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}",
      " \n{\"padded\" : 1}\t",
      "\xef\xbb\xbf{\"after\":\"mark\"}",
      std::string("{\"ends\":\"at zero\"}\0ignored", 26),
      R"({"k":1,"k":"last"})",
      "{}",
      R"([{"a":1}])",
      "plain text",
      R"({"open":)",
      R"({"x":"\q"})",
      R"({"x":"\ud800"})",
      "{\"x\":\"a\x01\"}",
      R"({"x":1} x)",
      std::string(512, '['),
  };
  for (const auto& text : texts) {
    for (const auto& data : {Json(text).dump(), "\"" + escapedByCode(text) + "\""}) {
      const std::string frame = R"({"event":"e","data":)" + data + R"(,"after":[true]})";
      SCOPED_TRACE(frame);
      HeldDataReader reader;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.data());
      ASSERT_TRUE(JsonReader::readMembers(std::span(bytes, frame.size()), reader));
      const auto alone = JsonReader::read(text);
      if (alone && alone->is_object()) {
        ASSERT_TRUE(reader.held.has_value());
        EXPECT_TRUE(sameTyped(*reader.held, *alone));
      } else {
        EXPECT_FALSE(reader.held.has_value());
      }
    }
  }
}

// A held text ends the frame's reading only where the frame itself is malformed.
TEST(JsonReaderTest, MalformedFrameAroundAHeldTextGivesNothing) {
  const std::string frames[] = {
      R"({"data":"{\"a\":1}\u0000\q"})", R"({"data":"{\"a\":\u00)1}"})",
      R"({"data":"{\"a\":1})",           R"({"data":"{\"a\":1}"})" + std::string(" x"),
      R"({"data":"{\"a\":1}",})",
  };
  for (const auto& frame : frames) {
    HeldDataReader reader;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.data());
    EXPECT_FALSE(JsonReader::readMembers(std::span(bytes, frame.size()), reader)) << frame;
  }
}

}  // namespace
}  // namespace talvik::test
