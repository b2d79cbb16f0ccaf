/*
 * Decodes JSON into the shared test records and plain types and checks both the values and the
 * exact failures. Most tests go from text to value in one step with decodeJSON; the others parse
 * the text into a local document and walk it with a Decoder, by key and by index. Failures run
 * through errorOf, which hands the caught CodingError back so that its path, kind and reason can
 * be compared. Later tests cover limits on the text itself, such as nesting depth, and whether
 * decoding leaves the caller's document as it was.
 */
#include "tests/platform/coding/TestRecords.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace coding_test {
namespace {

using platform::coding::CodingError;
using platform::coding::decodeJSON;
using platform::coding::parseJSONText;

// Runs `decode` and returns the thrown error; fails the test when nothing is thrown.
template <class F>
CodingError errorOf(F&& decode) {
  try {
    decode();
  } catch (const CodingError& error) {
    return error;
  }
  // Reached only when decode returned normally. ADD_FAILURE is used because FAIL returns without a
  // value and cannot stand in a function that returns one; the empty error after it lets the
  // caller go on with its comparisons.
  ADD_FAILURE() << "decoding succeeded";
  return CodingError(CodingError::Kind::dataCorrupted, "", "");
}

TEST(Decoder, ReadsRequiredAndOptionalFieldsAndIgnoresUnknownKeys) {
  // Unknown keys appear at two levels, "unlisted" in the note and "extra" in the second reference,
  // and neither may disturb the fields around it.
  const auto note = decodeJSON<Note>(R"({
        "text": "hi", "sender": "BOT", "pinned": true, "format": "html",
        "references": [{"url": "a", "offset": 1}, {"url": "b", "offset": -2, "extra": [1]}],
        "title": {"en": "Hello", "fi": "Hei"}, "unlisted": {"deep": null}
    })");
  EXPECT_EQ(note.text, "hi");
  EXPECT_EQ(note.sender, Sender::bot);
  // An empty optional never equals a plain value, so this comparison also fails when the field was
  // not read at all.
  EXPECT_EQ(note.pinned, true);
  EXPECT_EQ(note.format, Format::html);
  EXPECT_EQ(note.references, (std::vector<Reference>{{"a", 1}, {"b", -2}}));
  EXPECT_EQ(note.title, (std::map<std::string, std::string>{{"en", "Hello"}, {"fi", "Hei"}}));
  EXPECT_EQ(note.mood, std::nullopt);
}

TEST(Decoder, MissingOrNullOptionalsAreAbsent) {
  // The first text leaves the optional keys out, the second writes null for them; both must give
  // the same note. The empty "text" is a present value and satisfies the required field.
  for (const char* text : {R"({"text": "", "sender": "USER"})",
                           R"({"text": "", "sender": "USER", "pinned": null, "format": null,
                                 "references": null, "title": null, "mood": null})"}) {
    SCOPED_TRACE(text);
    const auto note = decodeJSON<Note>(text);
    // Comparing whole records shows that "references" and "title" come out absent, not as an empty
    // list or map.
    EXPECT_EQ(note, (Note{"", Sender::user, {}, {}, {}, {}, {}}));
  }
}

TEST(Decoder, FailuresCarryPathKindAndReason) {
  struct Case {
    const char* json;
    CodingError::Kind kind;
    const char* path;
    const char* reason;
  };
  // The path names the field at fault even when its key is missing. A missing key, a null and a
  // wrong type are three different kinds. In the "title" row "en" is read and "fi" fails, so the
  // map key joins the path like a field name. The last row fails at the root, where the path is
  // empty.
  const Case cases[] = {
      {R"({"messages": [{"sender": "BOT"}]})", CodingError::Kind::keyNotFound, "messages[0].text",
       "missing required key"},
      {R"({"messages": [{"text": null, "sender": "BOT"}]})", CodingError::Kind::valueNotFound, "messages[0].text",
       "expected string, found null"},
      {R"({"messages": [{"text": 5, "sender": "BOT"}]})", CodingError::Kind::typeMismatch, "messages[0].text",
       "expected string, found number"},
      // an optional of the wrong type fails the record and all around it
      {R"({"messages": [{"text": "a", "sender": "BOT"}, {"text": "b", "sender": "BOT", "pinned": "yes"}]})",
       CodingError::Kind::typeMismatch, "messages[1].pinned", "expected boolean, found string"},
      {R"({"messages": [{"text": "a", "sender": "BOT", "pinned": 1}]})", CodingError::Kind::typeMismatch,
       "messages[0].pinned", "expected boolean, found number"},
      {R"({"messages": [{"text": "a", "sender": "BOT", "references": [{"url": "u", "offset": 0},
                          {"url": "v", "offset": "7"}]}]})",
       CodingError::Kind::typeMismatch, "messages[0].references[1].offset", "expected number, found string"},
      {R"({"messages": [{"text": "a", "sender": "BOT", "references": {"url": "u"}}]})", CodingError::Kind::typeMismatch,
       "messages[0].references", "expected array, found object"},
      {R"({"messages": [{"text": "a", "sender": "BOT", "title": {"en": "x", "fi": 3}}]})",
       CodingError::Kind::typeMismatch, "messages[0].title.fi", "expected string, found number"},
      {R"({"messages": [{"text": "a", "sender": 7}]})", CodingError::Kind::typeMismatch, "messages[0].sender",
       "expected string, found number"},
      {R"({"messages": [], "state": "Active"})", CodingError::Kind::dataCorrupted, "state",
       "unknown raw value \"Active\""},
      {R"({"messages": ["a"]})", CodingError::Kind::typeMismatch, "messages[0]", "expected object, found string"},
      {R"({"messages": null})", CodingError::Kind::valueNotFound, "messages", "expected array, found null"},
      {R"([])", CodingError::Kind::typeMismatch, "", "expected object, found array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto error = errorOf([&] { decodeJSON<Thread>(c.json); });
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.path(), c.path);
    EXPECT_EQ(error.reason(), c.reason);
    // The message is the path, a colon and a blank, then the reason. With the empty path of the
    // last row it starts with the colon.
    EXPECT_EQ(std::string(error.what()), std::string(c.path) + ": " + c.reason);
  }
}

TEST(Decoder, PathsThroughArraysInsideObjectsInsideArrays) {
  const auto error = errorOf([] {
    // The error sits in the second thread, its second message and that message's second reference,
    // where 2.5 is no whole number. A path that begins at a root array starts with the bracket,
    // without a dot before it.
    decodeJSON<std::vector<Thread>>(R"([{"messages": []}, {"messages": [{"text": "a", "sender": "BOT"},
            {"text": "b", "sender": "BOT", "references": [{"url": "u", "offset": 1}, {"url": "v", "offset": 2.5}]}]}])");
  });
  EXPECT_EQ(error.path(), "[1].messages[1].references[1].offset");
  EXPECT_EQ(error.reason(), "not an integer");
}

// Integer values: whole JSON numbers in range of the target type, whatever their written form.
TEST(Decoder, IntegersMustBeWholeAndInRange) {
  // The integer type is a template argument and cannot be read from a table row at run time, so
  // the row holds this tag and the switch below turns it into the decode call.
  enum class Target { int8, uint8, int32, int64, uint64 };
  struct Case {
    const char* json;
    Target target;
    const char* expected;  // the value as text, or the failure reason
  };
  // Rows sit on both sides of the limits. 9223372036854775808.0 is 2 to the 63rd, one above the
  // int64 maximum; that maximum converted to double rounds up to the same number, so a plain "not
  // greater than" test in double would let it through. The negative counterpart is exactly the
  // int64 minimum and is accepted. 256 would wrap to 0 if it were cast to uint8 unchecked.
  const Case cases[] = {
      {"2", Target::int32, "2"},
      {"2.0", Target::int32, "2"},
      {"-2.0", Target::int32, "-2"},
      {"2e3", Target::int32, "2000"},
      {"2.5", Target::int32, "not an integer"},
      {"-0.5", Target::int64, "not an integer"},
      {"1e30", Target::int32, "out of range for int32"},
      {"1e30", Target::int64, "out of range for int64"},
      {"2147483647", Target::int32, "2147483647"},
      {"2147483648", Target::int32, "out of range for int32"},
      {"-2147483648", Target::int32, "-2147483648"},
      {"-2147483649", Target::int32, "out of range for int32"},
      {"2147483648.0", Target::int32, "out of range for int32"},
      {"9223372036854775807", Target::int64, "9223372036854775807"},
      {"9223372036854775808", Target::int64, "out of range for int64"},
      {"9223372036854775808.0", Target::int64, "out of range for int64"},
      {"-9223372036854775808.0", Target::int64, "-9223372036854775808"},
      {"18446744073709551615", Target::uint64, "18446744073709551615"},
      {"-1", Target::uint64, "out of range for uint64"},
      {"18446744073709551616.0", Target::uint64, "out of range for uint64"},
      {"-128", Target::int8, "-128"},
      {"128", Target::int8, "out of range for int8"},
      {"256", Target::uint8, "out of range for uint8"},
      {"true", Target::int64, "expected number, found boolean"},
      {"\"2\"", Target::int64, "expected number, found string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Parsed outside the try block, so a syntax error in a row ends the test as an exception and
    // is not taken for a decoding reason.
    const auto document = parseJSONText(c.json);
    const Decoder decoder(document);
    std::string result;
    try {
      switch (c.target) {
        // to_string promotes the 8-bit types to int and prints digits; writing them to a stream
        // would print a character instead.
        case Target::int8: result = std::to_string(decoder.decode<std::int8_t>()); break;
        case Target::uint8: result = std::to_string(decoder.decode<std::uint8_t>()); break;
        case Target::int32: result = std::to_string(decoder.decode<std::int32_t>()); break;
        case Target::int64: result = std::to_string(decoder.decode<std::int64_t>()); break;
        case Target::uint64: result = std::to_string(decoder.decode<std::uint64_t>()); break;
      }
    } catch (const CodingError& error) {
      result = error.reason();
    }
    EXPECT_EQ(result, c.expected);
  }
}

TEST(Decoder, BooleansAndNumbersNeverStandInForEachOther) {
  EXPECT_TRUE(decodeJSON<bool>("true"));
  EXPECT_EQ(errorOf([] { decodeJSON<bool>("1"); }).reason(), "expected boolean, found number");
  EXPECT_EQ(errorOf([] { decodeJSON<bool>("\"true\""); }).reason(), "expected boolean, found string");
  EXPECT_EQ(errorOf([] { decodeJSON<double>("false"); }).reason(), "expected number, found boolean");
  // A number written without a fraction is still accepted as a double, though the reverse, 2.5 as
  // an integer, is not.
  EXPECT_EQ(decodeJSON<double>("120"), 120.0);
  EXPECT_EQ(decodeJSON<double>("0.25"), 0.25);
  EXPECT_EQ(errorOf([] { decodeJSON<double>("\"1.5\""); }).reason(), "expected number, found string");
  // 1e300 fits in a double but is far above the largest float, about 3.4e38, so narrowing must be
  // refused and not end in infinity.
  EXPECT_EQ(errorOf([] { decodeJSON<float>("1e300"); }).reason(), "out of range for float");
}

TEST(Decoder, AnyValuePassesThroughUnchanged) {
  // With raw JSON as the target type a null is a value like others: "b" stays in the map and does
  // not raise valueNotFound as it would for a string.
  const auto value = decodeJSON<std::map<std::string, nlohmann::json>>(R"({"a": [1, "x", null], "b": null})");
  EXPECT_EQ(value.at("a"), nlohmann::json::parse(R"([1, "x", null])"));
  EXPECT_TRUE(value.at("b").is_null());
}

TEST(Decoder, NestedReadingByKeyAndIndex) {
  const auto document = parseJSONText(R"({"list": [{"n": 1}, {"n": 2}], "empty": {}})");
  const Decoder root(document);
  EXPECT_EQ(root["list"].size(), 2U);
  EXPECT_EQ(root["list"].at(1).required<int>("n"), 2);
  EXPECT_TRUE(root.contains("empty"));
  EXPECT_FALSE(root.contains("missing"));
  // Looking up a missing key does not throw. It gives an absent decoder, which lets an optional
  // decode to nullopt and leaves the error to whoever needs the value.
  EXPECT_TRUE(root["missing"].isAbsent());
  EXPECT_EQ(root["missing"].decode<std::optional<int>>(), std::nullopt);

  // An index past the end throws at once, unlike a missing key. The list has two elements, so 2 is
  // the first index out of range, and the path still names it.
  auto outOfRange = errorOf([&] { root["list"].at(2); });
  EXPECT_EQ(outOfRange.path(), "list[2]");
  EXPECT_EQ(outOfRange.kind(), CodingError::Kind::keyNotFound);

  // Stepping further from an absent decoder does throw, and the path stops at "missing", the first
  // key that was not found, not at "missing.n".
  auto underMissing = errorOf([&] { root["missing"]["n"]; });
  EXPECT_EQ(underMissing.path(), "missing");
  EXPECT_EQ(underMissing.reason(), "missing required key");

  // The fault lies with the container, an array where an object is needed, so the path ends at
  // "list" and leaves out "n".
  auto intoArray = errorOf([&] { root["list"].required<int>("n"); });
  EXPECT_EQ(intoArray.path(), "list");
  EXPECT_EQ(intoArray.reason(), "expected object, found array");
}

TEST(Decoder, AbsentDecoderKeepsItsKeyAfterTheKeyTextIsGone) {
  const auto document = parseJSONText(R"({"inner": {}})");
  const Decoder root(document);
  const Decoder inner = root["inner"];
  // The key is a temporary string that is destroyed at the end of this statement. The absent
  // decoder must hold its own copy, or path() on the next line would read freed memory.
  const Decoder absent = inner[std::string("created") + "_at"];
  EXPECT_EQ(absent.path(), "inner.created_at");
}

TEST(Decoder, RecordsCanFailWithTheirOwnReasonAtAPath) {
  const auto document = parseJSONText(R"({"dates": ["2024-01-01", "yesterday"]})");
  const Decoder root(document);
  // The caller supplies kind and reason, and the decoder adds the path it stands at, so a record
  // can reject a text of the right type without tracking where it is.
  const auto error = errorOf([&] { root["dates"].at(1).fail(CodingError::Kind::dataCorrupted, "not a date"); });
  EXPECT_EQ(std::string(error.what()), "dates[1]: not a date");
}

TEST(Decoder, SharedRecordsDecodeIntoSharedPointers) {
  const auto reference = decodeJSON<std::shared_ptr<Reference>>(R"({"url": "u", "offset": 3})");
  // Stops here on a null pointer, since the next line dereferences it.
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(*reference, (Reference{"u", 3}));
}

TEST(Decoder, InvalidJSONTextIsACodingError) {
  // In order: no text, an unclosed object, a key without a value, a trailing comma, and a byte
  // that is not valid UTF-8. The target type is raw JSON, which accepts any shape, so only parsing
  // can fail.
  for (const char* text : {"", "{", R"({"a": })", "[1, 2,]", "{\"a\": \"\xff\"}"}) {
    SCOPED_TRACE(text);
    const auto error = errorOf([&] { decodeJSON<nlohmann::json>(text); });
    EXPECT_EQ(error.path(), "");
    // rfind with start position 0 can match only at the beginning, so 0 means the reason has this
    // prefix. What the parser adds after it is left open.
    EXPECT_EQ(error.reason().rfind("invalid JSON: ", 0), 0U) << error.reason();
    EXPECT_EQ(error.kind(), CodingError::Kind::dataCorrupted);
  }
}

// Copying or writing a value nests calls as deep as the value: a deep document
// must fail as text, not overflow the stack later.
TEST(Decoder, NestingBeyondTheLimitIsACodingError) {
  // For a depth of 3 this gives [[[]]], balanced text whose only possible fault is its depth.
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_NO_THROW(decodeJSON<nlohmann::json>(nested(platform::coding::maximumNestingDepth)));
  EXPECT_NO_THROW(decodeJSON<nlohmann::json>("[\"" + std::string(1000, '[') + "\"]"));  // brackets in a string
  // The first depth is one past the limit, the second is deep enough that the check itself must
  // not recurse once per level. The expected reason has 512 written out, here and in the next
  // test.
  for (const std::size_t depth : {platform::coding::maximumNestingDepth + 1, std::size_t{100000}}) {
    const auto error = errorOf([&] { decodeJSON<nlohmann::json>(nested(depth)); });
    EXPECT_EQ(error.reason(), "invalid JSON: arrays and objects nested deeper than 512 levels");
    EXPECT_EQ(error.kind(), CodingError::Kind::dataCorrupted);
  }
}

// Strings are skipped by their closing quote: an escaped quote does not end
// one, an escaped backslash before a quote does.
TEST(Decoder, NestingIsCountedOutsideStringsOnly) {
  // Opened and closed one level past the limit, so it must be refused wherever it stands outside a
  // string.
  const std::string deep = std::string(platform::coding::maximumNestingDepth + 1, '[') +
                           std::string(platform::coding::maximumNestingDepth + 1, ']');
  const std::string brackets(1000, '[');
  struct Case {
    std::string text;
    bool tooDeep;
  };
  // Raw literals, so the backslashes are those of the JSON text. After one or three backslashes
  // the quote is escaped, the string goes on and the brackets belong to it. After two or four the
  // backslashes pair up, the quote closes the string and the brackets count. The last row does the
  // same for an object key that holds an escaped quote and a bracket.
  const Case cases[] = {
      {R"(["a\")" + brackets + R"("])", false}, {R"(["\\\")" + brackets + R"("])", false},
      {R"(["a\\", )" + deep + "]", true},       {R"(["\\\\", )" + deep + "]", true},
      {R"({"\"[": )" + deep + "}", true},
  };
  for (const Case& testCase : cases) {
    // Shortened because the texts hold a thousand brackets or more; the first 20 characters are
    // enough to tell the rows apart.
    SCOPED_TRACE(testCase.text.substr(0, 20));
    if (testCase.tooDeep) {
      EXPECT_EQ(errorOf([&] { decodeJSON<nlohmann::json>(testCase.text); }).reason(),
                "invalid JSON: arrays and objects nested deeper than 512 levels");
    } else {
      EXPECT_NO_THROW(decodeJSON<nlohmann::json>(testCase.text));
    }
  }
}

// decodeJSON moves strings out of its own document; a document the caller
// keeps must come out of decoding unchanged.
TEST(Decoder, DecodingADocumentInPlaceLeavesItsStrings) {
  const auto document = parseJSONText(R"({"names": ["a long name that is not stored inline"], "id": "x"})");
  const Decoder root(document);
  const auto first = root["names"].decode<std::vector<std::string>>();
  // The second read of the same document would differ if the first had moved the strings out of
  // it.
  EXPECT_EQ(root["names"].decode<std::vector<std::string>>(), first);
  // Guards against both reads agreeing on wrong strings, such as two empty ones.
  EXPECT_EQ(first, std::vector<std::string>{"a long name that is not stored inline"});
  using Lists = std::map<std::string, std::vector<std::string>>;
  // The other route, where decodeJSON owns the document: the moved strings must still arrive
  // whole.
  EXPECT_EQ(decodeJSON<Lists>(R"({"k": ["a long value, moved not copied"]})"),
            (Lists{{"k", {"a long value, moved not copied"}}}));
}

}  // namespace
}  // namespace coding_test
