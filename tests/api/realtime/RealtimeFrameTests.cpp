#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "Talvik/api/RealtimeFrame.hpp"

namespace talvik::test {
namespace {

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

}  // namespace
}  // namespace talvik::test
