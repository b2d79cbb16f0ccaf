#include "platform/foundation/UUID.hpp"

#include <gmock/gmock.h>

#include <unordered_set>

namespace platform {
namespace {

TEST(UUIDTest, MakesDistinctVersion4Identifiers) {
  std::unordered_set<UUID> seen;
  for (int i = 0; i < 1000; ++i) {
    const auto uuid = UUID::make();
    EXPECT_EQ(uuid.bytes()[6] >> 4, 4);
    EXPECT_EQ(uuid.bytes()[8] & 0xC0, 0x80);  // RFC 4122 variant
    EXPECT_TRUE(seen.insert(uuid).second);
  }
}

TEST(UUIDTest, WritesUpperAndLowerCaseAndParsesEither) {
  const auto uuid = UUID::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  ASSERT_TRUE(uuid);
  EXPECT_EQ(uuid->uuidString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
  EXPECT_EQ(uuid->lowercaseString(), "0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(UUID::parse(uuid->uuidString()), uuid);
  EXPECT_EQ(std::hash<UUID>{}(*UUID::parse(uuid->uuidString())), std::hash<UUID>{}(*uuid));

  const auto made = UUID::make();
  EXPECT_EQ(made.uuidString().size(), 36u);
  EXPECT_EQ(UUID::parse(made.lowercaseString()), made);
  EXPECT_NE(made, *uuid);
}

TEST(UUIDTest, RejectsMalformedText) {
  const std::string_view cases[] = {
      "",
      "0f8fad5b-d9cb-469f-a165-70867728950",    // short
      "0f8fad5b-d9cb-469f-a165-70867728950e0",  // long
      "0f8fad5bd9cb469fa16570867728950e",       // no hyphens
      "0f8fad5b-d9cb-469f-a165_70867728950e",   // wrong separator
      "0g8fad5b-d9cb-469f-a165-70867728950e",   // not hexadecimal
      "{0f8fad5b-d9cb-469f-a165-70867728950e}",
      " 0f8fad5b-d9cb-469f-a165-70867728950e",
      std::string_view("0f8fad5b-d9cb-469f-a165-70867728950e\0", 37),
  };
  for (auto text : cases) {
    EXPECT_EQ(UUID::parse(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace platform
