// Header fields by name without regard to case, in the order they first came,
// at a cost that does not grow with the number of fields a peer sends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/net/http/HTTPResponseParser.hpp"
#include "platform/net/http/HeaderMap.hpp"

namespace platform::net {
namespace {

std::vector<std::string> namesOf(const HeaderMap& fields) {
  std::vector<std::string> names;
  for (const auto& [name, value] : fields) names.push_back(name);
  return names;
}

TEST(HeaderMapTest, NamesMatchInAnyCaseAndKeepTheirFirstSpellingAndPlace) {
  HeaderMap fields;
  fields.add("Set-Cookie", "a=1");
  fields.set("X-Trace", "one");
  fields.add("set-cookie", "b=2");
  fields.set("x-TRACE", "two");
  fields.add("Vary", "Accept");

  EXPECT_EQ(namesOf(fields), (std::vector<std::string>{"Set-Cookie", "X-Trace", "Vary"}));
  EXPECT_EQ(fields.get("SET-COOKIE"), "a=1, b=2");
  EXPECT_EQ(fields.get("x-trace"), "two");
  EXPECT_FALSE(fields.contains("Set-Cookie2"));
  EXPECT_FALSE(fields.contains("Set-Cooki"));

  fields.remove("SET-cookie");
  EXPECT_EQ(namesOf(fields), (std::vector<std::string>{"X-Trace", "Vary"}));
  EXPECT_EQ(fields.get("vary"), "Accept");
  fields.set("Set-Cookie", "c=3");
  EXPECT_EQ(namesOf(fields), (std::vector<std::string>{"X-Trace", "Vary", "Set-Cookie"}));
  EXPECT_EQ(fields.get("x-trace"), "two");

  HeaderMap same{{"vary", "Accept"}, {"SET-COOKIE", "c=3"}, {"x-trace", "two"}};
  EXPECT_EQ(fields, same);
  same.set("Vary", "Origin");
  EXPECT_NE(fields, same);
}

// A peer may send tens of thousands of fields of distinct names (libcurl lets
// about 300 KB of them through); each must cost a look-up, not a pass over
// all the fields before it.
TEST(HeaderMapTest, ManyDistinctNamesCostALookUpEach) {
  constexpr std::size_t count = 20000;
  const auto nameOf = [](std::size_t index) { return "X-Field-" + std::to_string(index); };
  // About twice the depth of a balanced index of `count` names, with room.
  const auto perField = static_cast<std::uint64_t>(3 * std::log2(count) + 8);

  HeaderMap fields;
  const std::vector<std::pair<const char*, std::function<void(std::size_t)>>> steps = {
      {"add", [&](std::size_t i) { fields.add(nameOf(i), "v"); }},
      {"set", [&](std::size_t i) { fields.set(nameOf(i), "w"); }},
      {"find in another case", [&](std::size_t i) { EXPECT_EQ(fields.get("x-field-" + std::to_string(i)), "w"); }},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    const auto before = HeaderMap::nameComparisons();
    for (std::size_t i = 0; i < count; ++i) step(i);
    const auto compared = HeaderMap::nameComparisons() - before;
    EXPECT_GE(compared, count) << "the counter missed the look-ups";
    EXPECT_LE(compared, count * perField) << compared / count << " names compared per field";
  }
  EXPECT_EQ(fields.size(), count);
  EXPECT_EQ(namesOf(fields).front(), nameOf(0));
  EXPECT_EQ(namesOf(fields).back(), nameOf(count - 1));
}

// The WebSocket upgrade answer is read into the same map.
TEST(HeaderMapTest, AnAnswerHeadOfManyFieldsIsReadAtALookUpPerField) {
  constexpr std::size_t count = 4000;
  std::string text = "HTTP/1.1 101 Switching Protocols\r\n";
  for (std::size_t i = 0; i < count; ++i) text += "X-" + std::to_string(i) + ": v\r\n";
  text += "Upgrade: websocket\r\n\r\n";

  HTTPResponseHead head;
  const auto before = HeaderMap::nameComparisons();
  ASSERT_TRUE(HTTPResponseParser::parseHead(text, head));
  const auto compared = HeaderMap::nameComparisons() - before;

  EXPECT_EQ(head.headers.size(), count + 1);
  EXPECT_EQ(head.headers.get("upgrade"), "websocket");
  EXPECT_GE(compared, count) << "the counter missed the look-ups";
  EXPECT_LE(compared, count * static_cast<std::uint64_t>(3 * std::log2(count) + 8));
}

}  // namespace
}  // namespace platform::net
