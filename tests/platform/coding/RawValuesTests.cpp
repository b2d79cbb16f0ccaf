/*
 * Checks how enumerations map to wire texts in both directions and what becomes of a text that
 * names no case. Depending on the type, such a text turns into an unknown case, becomes absent,
 * fails the decoding, or is kept in an open value. The last part defines an enumeration with a
 * listed table, in which wire texts are derived from the case names by a spelling rule.
 */
#include "tests/platform/coding/TestRecords.hpp"

#include "platform/coding/NamedCases.hpp"

#include <gtest/gtest.h>

#include <string>

namespace coding_test {
namespace {

using platform::coding::CodingError;
using platform::coding::decodeJSON;
using platform::coding::fromRawValue;
using platform::coding::fromRawValueOrUnknown;
using platform::coding::rawValue;

TEST(RawValues, MatchExactlyAndCaseSensitively) {
  EXPECT_EQ(fromRawValue<Sender>("BOT"), Sender::bot);
  EXPECT_EQ(fromRawValue<Sender>("unknown"), Sender::unknown);
  // "UNKNOWN" is among the misses because the wire text of that case is lower case. It still ends
  // as Sender::unknown through the fallback, so only the optional result tells a match from a
  // miss.
  for (const char* text : {"bot", "Bot", "BOT ", " BOT", "", "UNKNOWN"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(fromRawValue<Sender>(text), std::nullopt);
    EXPECT_EQ(fromRawValueOrUnknown<Sender>(text), Sender::unknown);
  }
  EXPECT_EQ(rawValue(Format::html), "html");
  // Evaluated by the compiler, so the lookup has to remain usable in constant expressions.
  static_assert(fromRawValue<State>("SUBMITTED") == State::submitted);
}

// Each decoding rule for a text that names no case, as a required and as an optional field.
TEST(RawValues, UnknownTextsFollowTheTypesRule) {
  struct Case {
    const char* json;
    const char* expected;  // what decoded, or the failure reason
  };
  const auto senderOf = [](const char* json) { return std::string(rawValue(decodeJSON<Sender>(json))); };
  const auto optionalFormatOf = [](const char* json) {
    const auto format = decodeJSON<std::optional<Format>>(json);
    return format ? std::string(rawValue(*format)) : std::string("absent");
  };
  const auto moodOf = [](const char* json) {
    const auto mood = decodeJSON<OpenRawValue<Mood>>(json);
    return std::string(mood.isKnown() ? "known " : "unknown ") + std::string(mood.rawValue());
  };
  // Puts a decoded value and a failure reason into one string to compare. Both return statements
  // must deduce the same type, which is why the lambdas passed in build a std::string from
  // rawValue.
  const auto describe = [](auto&& decode, const char* json) {
    try {
      return decode(json);
    } catch (const CodingError& error) {
      return error.reason();
    }
  };

  const Case senders[] = {{R"("AGENT")", "AGENT"}, {R"("agent")", "unknown"}, {R"("ROBOT")", "unknown"}};
  for (const auto& c : senders) EXPECT_EQ(describe(senderOf, c.json), c.expected) << c.json;

  // Being lenient covers unmatched texts and null only: a number in an optional format still fails
  // as a type mismatch.
  const Case formats[] = {
      {R"("txt")", "txt"}, {R"("TXT")", "absent"}, {"null", "absent"}, {"3", "expected string, found number"}};
  for (const auto& c : formats) EXPECT_EQ(describe(optionalFormatOf, c.json), c.expected) << c.json;
  // absent is only for optional fields: a required one has nothing to fall back to
  EXPECT_EQ(describe([](const char* json) { return std::string(rawValue(decodeJSON<Format>(json))); }, R"("Txt")"),
            "unknown raw value \"Txt\"");

  // This type is strict, so "active" fails both as a required and as an optional value.
  const Case states[] = {{R"("ACTIVE")", "ACTIVE"}, {R"("active")", "unknown raw value \"active\""}};
  for (const auto& c : states) {
    EXPECT_EQ(describe([](const char* json) { return std::string(rawValue(decodeJSON<State>(json))); }, c.json),
              c.expected)
        << c.json;
    // The dereference is reached only when decoding succeeded; an unmatched text throws before it.
    EXPECT_EQ(describe([](const char* json) { return std::string(rawValue(*decodeJSON<std::optional<State>>(json))); },
                       c.json),
              c.expected)
        << c.json;
  }

  // The empty text is kept as well, which leaves "unknown " with nothing after the blank.
  const Case moods[] = {{R"("calm")", "known calm"}, {R"("Calm")", "unknown Calm"}, {R"("")", "unknown "}};
  for (const auto& c : moods) EXPECT_EQ(describe(moodOf, c.json), c.expected) << c.json;
}

TEST(RawValues, OpenValuesCompareByCaseAndKeptText) {
  using OpenMood = OpenRawValue<Mood>;
  EXPECT_EQ(OpenMood::fromRawValue("calm"), OpenMood(Mood::calm));
  EXPECT_EQ(OpenMood::fromRawValue("sad"), OpenMood::fromRawValue("sad"));
  EXPECT_NE(OpenMood::fromRawValue("sad"), OpenMood::fromRawValue("Sad"));
  // Differing only in letter case is not enough to match: "Calm" is an unmatched text and unequal
  // to the case calm.
  EXPECT_NE(OpenMood::fromRawValue("Calm"), OpenMood(Mood::calm));

  // open values key maps read from JSON objects
  const auto byMood = decodeJSON<std::map<OpenMood, int>>(R"({"angry": 1, "sad": 2})");
  EXPECT_EQ(byMood.at(OpenMood(Mood::angry)), 1);
  EXPECT_EQ(byMood.at(OpenMood::fromRawValue("sad")), 2);
}

enum class Kind { quickReply, takeoverRequest, unknown, systemDialogue };

}  // namespace
}  // namespace coding_test

// A specialization has to stand in a namespace that encloses the template's own, so coding_test is
// closed before it and opened again after it. It must also come before the first use of the table
// for Kind. The entries follow the order of the enumerators; the doubled blank must not produce an
// empty entry. A text after "=" is taken as written: without it the rule would spell unknown as
// UNKNOWN.
template <>
struct platform::coding::RawValues<coding_test::Kind>
    : NamedCases<coding_test::Kind, "quickReply  takeoverRequest unknown=unknown systemDialogue=system-dialogue",
                 WireSpelling::upperCase> {};

namespace coding_test {
namespace {

// A listed table: cases in declaration order, wire texts spelled by the rule unless written out.
TEST(RawValues, ListedCasesSpellTheirWireTexts) {
  using platform::coding::caseName;
  using platform::coding::WireSpelling;
  using platform::coding::named_cases::spellAll;
  struct Case {
    WireSpelling spelling;
    const char* expected;
  };
  const Case spellings[] = {{WireSpelling::asNamed, "quickReplytakeoverRequest"},
                            {WireSpelling::snakeCase, "quick_replytakeover_request"},
                            {WireSpelling::upperCase, "QUICKREPLYTAKEOVERREQUEST"}};
  for (const auto& c : spellings) {
    // The spelled texts are joined without separators, and the entry with a written-out text adds
    // nothing. EXPECT_STREQ reads up to the terminating zero, so the 64-character buffer must hold
    // one after the text.
    const auto spelled = spellAll<64>("quickReply takeoverRequest unknown=unknown", c.spelling);
    EXPECT_STREQ(spelled.data(), c.expected);
  }

  static_assert(fromRawValue<Kind>("QUICKREPLY") == Kind::quickReply);
  // The three arrays run in parallel and the loop takes its length from this one, so a new case
  // needs an entry in all of them.
  const Kind kinds[] = {Kind::quickReply, Kind::takeoverRequest, Kind::unknown, Kind::systemDialogue};
  const char* wire[] = {"QUICKREPLY", "TAKEOVERREQUEST", "unknown", "system-dialogue"};
  const char* names[] = {"quickReply", "takeoverRequest", "unknown", "systemDialogue"};
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    EXPECT_EQ(rawValue(kinds[i]), wire[i]);
    EXPECT_EQ(fromRawValue<Kind>(wire[i]), kinds[i]);
    EXPECT_EQ(caseName(kinds[i]), names[i]);
  }
  // Four entries, one for each enumerator, which also shows that the doubled blank in the list
  // added none.
  EXPECT_EQ(platform::coding::RawValues<Kind>::table.size(), 4u);
}

}  // namespace
}  // namespace coding_test
