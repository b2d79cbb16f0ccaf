/*
 * Checks that SocketEnvelope::peekEvent names the first top-level event member of an object, and
 * gives nothing if that member isn't a complete text. Text after the name doesn't matter, even if
 * it isn't JSON.
 */
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "Talvik/api/SocketEnvelope.hpp"

namespace talvik::test {
namespace {

// The plain scan of the usual frame and the parser behind it name the same event.
TEST(SocketEnvelopeTest, PeekNamesTheFirstTextEventMember) {
  struct Case {
    std::string frame;
    std::optional<std::string> event;
  };
  const Case cases[] = {
      {R"({"event":"message","channel":"c","data":"{}"})", "message"},
      {" {\n\"event\" : \"message\" } ", "message"},
      {R"({"event":"first","event":"second"})", "first"},
      {R"({"event":"message", not json after the name)", "message"},
      {R"({"channel":"c","event":"later"})", "later"},
      {R"({"event":"\u0061\/b"})", "a/b"},
      {"\xef\xbb\xbf{\"event\":\"message\"}", "message"},
      {R"({"event":5,"event":"late"})", std::nullopt},
      {R"({"event":{"name":"x"}})", std::nullopt},
      {R"({"event":"unterminated)", std::nullopt},
      {R"(["event","message"])", std::nullopt},
      {R"({"data":{"event":"inner"}})", std::nullopt},
  };
  for (const auto& [frame, event] : cases) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.data());
    EXPECT_EQ(SocketEnvelope::peekEvent(std::span(bytes, frame.size())), event) << frame;
  }
}

}  // namespace
}  // namespace talvik::test
