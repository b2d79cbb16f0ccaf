/*
 * Checks what RealtimeFrame::read makes of the bytes of one frame: the event name, the channel,
 * the channel data and the event payload. Both tests are tables, and many rows repeat a member,
 * where the last one decides even if its type is unusable: "early" followed by 5 leaves no event.
 * The bytes are passed as a span over the row's own string, which outlives the frame read from it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "Talvik/api/RealtimeFrame.hpp"
#include "json/JSONSerialization.hpp"

namespace talvik::test {
namespace {

// Gives nullopt both for a frame that can't be read and for one without a text event, so a nullopt
// row doesn't tell which of the two happened. The name is returned by value because the frame it
// comes from is local.
std::optional<std::string> eventOf(const std::string& frame) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.data());
  auto read = RealtimeFrame::read(std::span(bytes, frame.size()));
  if (!read || !read->event()) return std::nullopt;
  return *read->event();
}

// The event name is the last "event" member of a frame that is a JSON object, when it is a text.
TEST(RealtimeFrameTest, EventIsTheLastTextEventMemberOfAnObject) {
  struct Case {
    std::string frame;
    std::optional<std::string> event;
  };
  const Case cases[] = {
      {R"({"event":"message","channel":"c","data":"{}"})", "message"},
      {" {\n\"event\" : \"message\" } ", "message"},
      {R"({"event":"first","event":"second"})", "second"},
      {R"({"event":"message", not json after the name)", std::nullopt},
      {R"({"channel":"c","event":"later"})", "later"},
      {R"({"event":"\u0061\/b"})", "a/b"},
      {"\xef\xbb\xbf{\"event\":\"message\"}", "message"},
      {R"({"event":5,"event":"late"})", "late"},
      {R"({"event":"early","event":5})", std::nullopt},
      {R"({"event":{"name":"x"}})", std::nullopt},
      {R"({"event":"unterminated)", std::nullopt},
      {R"(["event","message"])", std::nullopt},
      {R"({"data":{"event":"inner"}})", std::nullopt},
  };
  for (const auto& [frame, event] : cases) EXPECT_EQ(eventOf(frame), event) << frame;
}

// Of a repeated member the last counts, whatever the earlier ones made of the frame.
TEST(RealtimeFrameTest, LastOfARepeatedMemberCounts) {
  struct Case {
    std::string frame;
    std::string channelData;
    std::string payload;
    std::optional<std::string> channel;
  };
  // A data text holding an object replaces the payload, so "{\"a\":1}" gives {"a":1} on both
  // sides. One holding an array is wrapped as {"data":[...]} for the channel data, while the
  // payload keeps the text unparsed. With any other last value here the channel data is {} and the
  // payload holds the frame's members, less a null event.
  const Case cases[] = {
      {R"({"data":"{\"a\":1}","data":"text"})", "{}", R"({"data":"text"})", std::nullopt},
      {R"({"data":"text","data":"{\"a\":1}"})", R"({"a":1})", R"({"a":1})", std::nullopt},
      {R"({"data":{"a":1},"data":"[{\"b\":2}]"})", R"({"data":[{"b":2}]})", R"({"data":"[{\"b\":2}]"})", std::nullopt},
      {R"({"data":"[{\"b\":2}]","data":7})", "{}", R"({"data":7})", std::nullopt},
      {R"({"channel":"c","channel":5})", "{}", R"({"channel":5})", std::nullopt},
      {R"({"channel":5,"channel":"c","event":"e","event":null})", "{}", R"({"channel":"c"})", "c"},
  };
  for (const auto& [frame, channelData, payload, channel] : cases) {
    SCOPED_TRACE(frame);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.data());
    auto read = RealtimeFrame::read(std::span(bytes, frame.size()));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->channelData().json().dump(), channelData);
    EXPECT_EQ(read->eventPayload(), json::JSONSerialization::jsonObject(payload));
    EXPECT_EQ(read->channel() ? std::optional(*read->channel()) : std::nullopt, channel);
    // Holds for each row: the only one with an event member ends in null, which overrides the
    // earlier "e".
    EXPECT_EQ(read->event(), nullptr);
  }
}

}  // namespace
}  // namespace talvik::test
