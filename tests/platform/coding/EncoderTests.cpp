/*
 * Encodes the shared test records and compares the result as a JSON value, as exact text, or by
 * decoding it again. The failure tests check that values JSON cannot carry raise a CodingError and
 * are not written.
 */
#include "tests/platform/coding/TestRecords.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace coding_test {
namespace {

using platform::coding::CodingError;
using platform::coding::decodeJSON;
using platform::coding::encodeJSON;
using platform::coding::encodeToJSON;

// Searches depth first through arrays and objects and stops at the first null. For objects the
// loop visits the values, not the keys.
bool containsNull(const nlohmann::json& value) {
  if (value.is_null()) return true;
  if (!value.is_structured()) return false;
  for (const auto& element : value) {
    if (containsNull(element)) return true;
  }
  return false;
}

TEST(Encoder, LeavesAbsentOptionalsOutAndNeverWritesNull) {
  const Thread thread{{Note{"", Sender::unknown, {}, {}, {}, {}, {}}}, {}};
  const auto json = encodeToJSON(thread);
  EXPECT_FALSE(containsNull(json)) << json.dump();
  EXPECT_EQ(json, nlohmann::json::parse(R"({"messages": [{"text": "", "sender": "unknown"}]})"));
}

TEST(Encoder, WritesCompactTextWithRawValuesNestedRecordsAndMaps) {
  // Present but empty or false values are written, unlike absent ones: the empty title gives {}
  // and pinned gives false. Keys come out in alphabetical order because nlohmann::json keeps
  // objects sorted, not in the order of the fields.
  const Thread thread{{Note{"hi", Sender::agent, false, Format::txt, std::vector<Reference>{{"u", 4}},
                            std::map<std::string, std::string>{}, OpenRawValue<Mood>::fromRawValue("sad")}},
                      State::submitted};
  EXPECT_EQ(encodeJSON(thread),
            R"({"messages":[{"format":"txt","mood":"sad","pinned":false,"references":[{"offset":4,"url":"u"}],)"
            R"("sender":"AGENT","text":"hi","title":{}}],"state":"SUBMITTED"})");
}

TEST(Encoder, RoundTripsThroughTheDecoder) {
  const Note note{"ä \"quoted\"\n",
                  Sender::user,
                  true,
                  Format::html,
                  std::vector<Reference>{},
                  std::map<std::string, std::string>{{"en", "Title"}},
                  OpenRawValue<Mood>(Mood::angry)};
  EXPECT_EQ(decodeJSON<Note>(encodeJSON(note)), note);
}

TEST(Encoder, NumbersThatJSONCannotHoldFailWithTheirPath) {
  struct Sample {
    std::vector<double> values;
    void encode(platform::coding::Encoder& e) const { e.set("values", values); }
  };
  // 1.5 encodes well and NaN does not, so the path must carry the index of the second element.
  const Sample sample{{1.5, std::numeric_limits<double>::quiet_NaN()}};
  try {
    encodeJSON(sample);
    FAIL() << "encoding succeeded";
  } catch (const CodingError& error) {
    EXPECT_EQ(error.path(), "values[1]");
    EXPECT_EQ(error.kind(), CodingError::Kind::invalidValue);
  }
}

TEST(Encoder, TextThatIsNotUTF8FailsInsteadOfWritingBrokenJSON) {
  // Neither byte can occur in UTF-8, and the failure must surface as CodingError, not as the JSON
  // library's own exception.
  const Reference reference{"\xff\xfe", 0};
  EXPECT_THROW(encodeJSON(reference), CodingError);
}

}  // namespace
}  // namespace coding_test
