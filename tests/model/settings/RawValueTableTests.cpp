// Wire texts of the settings enumerations: exact, case-sensitive matches, and
// what each type does with a text it does not know.
#include "Talvik/model/settings/FormFieldInputType.hpp"
#include "Talvik/model/settings/FormSate.hpp"
#include "Talvik/model/settings/SentimentKey.hpp"
#include "Talvik/model/settings/TriggerType.hpp"

#include "platform/coding/Coding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>

namespace settings_test {
namespace {

using nlohmann::json;
using platform::coding::CodingError;
using platform::coding::Decoder;
using talvik::FormFieldInputType;
using talvik::FormFieldInputTypeCase;
using talvik::FormSate;
using talvik::SentimentKey;
using talvik::SentimentKeyCase;
using talvik::TriggerType;

// Decodes a wire text as E; absent when decoding fails.
template <class E>
std::optional<E> decodeText(const std::string& text) {
  // Assigning the text makes a JSON string value without parsing it, so the empty text, blanks and
  // non-ASCII bytes reach the decoder as they are and need no quotes or escapes.
  const json document = text;
  try {
    return Decoder(document).decode<E>();
  } catch (const CodingError& error) {
    // A failed check here does not stop the function: a row that expects no value still compares
    // equal to nullopt, yet the test fails if the error was of another kind than dataCorrupted.
    // Exceptions of other types are not caught.
    EXPECT_EQ(error.kind(), CodingError::Kind::dataCorrupted) << error.what();
    return std::nullopt;
  }
}

TEST(FormSateRawValues, MatchExactlyAndFailOtherwise) {
  // The rows with nullopt are near misses: other letter case, a trailing space, the empty text,
  // and CANCELED with one L where the wire text has two.
  const std::vector<std::pair<std::string, std::optional<FormSate>>> cases{{"ACTIVE", FormSate::active},
                                                                           {"SUBMITTED", FormSate::submitted},
                                                                           {"CANCELLED", FormSate::cancelled},
                                                                           {"UNANSWERED", FormSate::unanswered},
                                                                           {"ERRORED", FormSate::errored},
                                                                           {"submitted", std::nullopt},
                                                                           {"Submitted", std::nullopt},
                                                                           {"SUBMITTED ", std::nullopt},
                                                                           {"", std::nullopt},
                                                                           {"CANCELED", std::nullopt}};
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(decodeText<FormSate>(text), expected) << text;
    // The free function has to agree with the decoder on the same row, with nullopt where the
    // decoder throws.
    EXPECT_EQ(talvik::formSateFromRawValue(text), expected) << text;
    // Only matched rows can be written back, since an empty expectation has no case to encode. The
    // comparison is with a JSON string, so the text has to come back letter for letter.
    if (expected) {
      EXPECT_EQ(platform::coding::encodeToJSON(*expected), json(text));
    }
  }
  EXPECT_EQ(platform::coding::describe(FormSate::unanswered), "unanswered");  // logs print the case name
}

TEST(TriggerTypeRawValues, MatchExactlyAndFailOtherwise) {
  // Wire texts are in snake case here, so the case name botConversation is refused just as the
  // upper-case form is.
  const std::vector<std::pair<std::string, std::optional<TriggerType>>> cases{
      {"bot_conversation", TriggerType::botConversation},
      {"handover_conversation", TriggerType::handoverConversation},
      {"BOT_CONVERSATION", std::nullopt},
      {"botConversation", std::nullopt},
      {"after_chat", std::nullopt}};
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(decodeText<TriggerType>(text), expected) << text;
    if (expected) {
      EXPECT_EQ(platform::coding::encodeToJSON(*expected), json(text));
    }
  }
}

TEST(SentimentKeyRawValues, KeepUnmatchedTextsInTheUnknownCase) {
  const std::vector<std::pair<std::string, std::optional<SentimentKeyCase>>> cases{
      {"neutral", SentimentKeyCase::neutral},
      {"negative", SentimentKeyCase::negative},
      {"positive", SentimentKeyCase::positive},
      {"no_sentiment", SentimentKeyCase::noSentiment},
      {"Positive", std::nullopt},
      {"noSentiment", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [text, expected] : cases) {
    const auto key = SentimentKey::fromRawValue(text);
    EXPECT_EQ(key.known(), expected) << text;
    // Holds for matched and unmatched rows alike: "Positive" has no known case but still gives
    // back "Positive", not the nearest wire text.
    EXPECT_EQ(key.rawValue(), text);
  }
  // Four keys go in and three stay. The text "positive" and the case positive are equal and must
  // hash alike, so they merge; "Positive" and "mixed" are unmatched and stay apart by their kept
  // texts.
  const std::unordered_set<SentimentKey> keys{SentimentKey::fromRawValue("positive"), SentimentKeyCase::positive,
                                              SentimentKey::fromRawValue("Positive"),
                                              SentimentKey::fromRawValue("mixed")};
  EXPECT_EQ(keys.size(), 3U);
  EXPECT_TRUE(keys.contains(SentimentKey::fromRawValue("mixed")));
}

TEST(FormFieldInputTypeRawValues, UpperCaseTheTextBeforeMatching) {
  // The third column is the wire name, which is the upper-cased text whether or not a case
  // matches. Upper-casing may change the length: the single ligature character becomes FI, and
  // straße becomes STRASSE. Blanks are not trimmed, so " text" stays unmatched. In the ligature
  // row the escape \x81 ends at the l because that is not a hex digit; a following letter from a
  // to f would be read as part of it.
  const std::vector<std::tuple<std::string, std::optional<FormFieldInputTypeCase>, std::string>> cases{
      {"TEXT", FormFieldInputTypeCase::text, "TEXT"},
      {"textarea", FormFieldInputTypeCase::textArea, "TEXTAREA"},
      {"Email", FormFieldInputTypeCase::email, "EMAIL"},
      {"number", FormFieldInputTypeCase::number, "NUMBER"},
      {"rAnGe", FormFieldInputTypeCase::range, "RANGE"},
      {"select", FormFieldInputTypeCase::select, "SELECT"},
      {"\xEF\xAC\x81le", FormFieldInputTypeCase::file, "FILE"},  // full upper-casing: the ligature fi
      {"radıo", FormFieldInputTypeCase::radio, "RADIO"},         // dotless i
      {"checkbox", FormFieldInputTypeCase::checkbox, "CHECKBOX"},
      {"Checkbox", FormFieldInputTypeCase::checkbox, "CHECKBOX"},
      {"CHECKBOX", FormFieldInputTypeCase::checkbox, "CHECKBOX"},
      {"text_area", std::nullopt, "TEXT_AREA"},
      {"date", std::nullopt, "DATE"},
      {"straße", std::nullopt, "STRASSE"},
      {" text", std::nullopt, " TEXT"},
      {"", std::nullopt, ""}};
  for (const auto& [text, expected, wireName] : cases) {
    const auto type = decodeText<FormFieldInputType>(text);
    // ASSERT leaves the test at once, because the next checks dereference the optional. Rows after
    // a failing one are therefore not run.
    ASSERT_TRUE(type) << text;  // an unknown kind never fails
    EXPECT_EQ(type->known(), expected) << text;
    EXPECT_EQ(type->wireName(), wireName) << text;
  }
}

TEST(FormFieldInputType, EqualityAndHashingFollowTheCaseAndTheCarriedText) {
  EXPECT_EQ(FormFieldInputType::fromWireText("radio"), FormFieldInputType(FormFieldInputTypeCase::radio));
  // Both texts are carried as DATE, so the spelling they arrived in plays no part in equality.
  EXPECT_EQ(FormFieldInputType::fromWireText("date"), FormFieldInputType::fromWireText("Date"));
  EXPECT_NE(FormFieldInputType::fromWireText("date"), FormFieldInputType::fromWireText("time"));
  // Hashes of known cases are pinned to fixed numbers, which agree with the row order of the table
  // above counted from zero: text is 0, checkbox is 8. A change to the hash function shows up
  // here.
  EXPECT_EQ(std::hash<FormFieldInputType>{}(FormFieldInputTypeCase::text), 0U);
  EXPECT_EQ(std::hash<FormFieldInputType>{}(FormFieldInputTypeCase::checkbox), 8U);
  // Equal values must hash alike, or a hashed set could hold the same type twice.
  EXPECT_EQ(std::hash<FormFieldInputType>{}(FormFieldInputType::fromWireText("date")),
            std::hash<FormFieldInputType>{}(FormFieldInputType::fromWireText("DATE")));

  // Tolerance covers unmatched texts only. A JSON value that is not a string still throws, here
  // the number 5.
  const json notText = 5;
  EXPECT_THROW((void)Decoder(notText).decode<FormFieldInputType>(), CodingError);
}

}  // namespace
}  // namespace settings_test
