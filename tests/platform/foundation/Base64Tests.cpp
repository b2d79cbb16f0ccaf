#include "platform/foundation/Base64.hpp"

#include <gmock/gmock.h>

#include <random>
#include <string>
#include <vector>

namespace platform {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

struct Vector {
  std::string_view plain;
  std::string_view standard;
  std::string_view url;
};

// RFC 4648 test vectors, plus bytes that differ between the two alphabets.
constexpr Vector vectors[] = {
    {"", "", ""},
    {"f", "Zg==", "Zg"},
    {"fo", "Zm8=", "Zm8"},
    {"foo", "Zm9v", "Zm9v"},
    {"foob", "Zm9vYg==", "Zm9vYg"},
    {"fooba", "Zm9vYmE=", "Zm9vYmE"},
    {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
    {"\xfb\xff\xbf", "+/+/", "-_-_"},
};

TEST(Base64Test, EncodesAndDecodesKnownVectors) {
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.standard);
    const auto bytes = bytesOf(v.plain);
    EXPECT_EQ(base64Encode(v.plain), v.standard);
    EXPECT_EQ(base64Encode(std::span<const std::uint8_t>(bytes)), v.standard);
    EXPECT_EQ(base64Decode(v.standard), bytes);
    EXPECT_EQ(base64UrlEncode(bytes), v.url);
    EXPECT_EQ(base64UrlDecode(v.url), bytes);
    EXPECT_EQ(base64UrlDecode(std::string(v.url) + std::string((4 - v.url.size() % 4) % 4, '=')), bytes);
  }
}

TEST(Base64Test, RoundTripsEveryLengthOfRandomBytes) {
  std::mt19937 random(7);
  for (std::size_t length = 0; length < 70; ++length) {
    std::vector<std::uint8_t> bytes(length);
    for (auto& b : bytes) {
      b = static_cast<std::uint8_t>(random());
    }
    EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes) << length;
    EXPECT_EQ(base64UrlDecode(base64UrlEncode(bytes)), bytes) << length;
  }
}

TEST(Base64Test, StandardDecodingRejectsAnythingNotCanonical) {
  const std::string_view cases[] = {
      "Zm9v\n",    // line break
      "Zm9 v",     // blank inside
      " Zm9v",     // leading blank
      "Zm9",       // missing padding
      "Zg=",       // short padding
      "Zg===",     // too much padding
      "====",      // nothing but padding
      "Z===",      // a lone character
      "Zg==Zg==",  // padding in the middle
      "Zm=v",      // padding inside a group
      "Zh==",      // non-zero bits after the last byte
      "Zm9=",      // same with one padding character
      "Zm9v-_8",   // URL-safe alphabet
      "Zm9v*A==",  // outside any alphabet
      std::string_view("Zm\0v", 4),
  };
  for (auto text : cases) {
    EXPECT_EQ(base64Decode(text), std::nullopt) << text;
  }
}

TEST(Base64Test, UrlDecodingRejectsStandardAlphabetAndImpossibleLengths) {
  const std::string_view cases[] = {
      "+/+/",   // standard alphabet
      "Zm9v+",  // standard alphabet, unpadded
      "Z",      // length 1 modulo 4
      "Zm9vY",  // length 1 modulo 4
      "Z===",   // padded to a group, still impossible
      "Zg=",    // padding that does not complete a group
      "Zg===",
      "Zh",  // non-zero bits after the last byte
      "Zm 9v",
  };
  for (auto text : cases) {
    EXPECT_EQ(base64UrlDecode(text), std::nullopt) << text;
  }
}

TEST(Base64Test, HandlesMegabytes) {
  std::vector<std::uint8_t> bytes(4 * 1024 * 1024);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 31);
  }
  const auto text = base64Encode(bytes);
  EXPECT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
  EXPECT_EQ(base64Decode(text), bytes);
}

}  // namespace
}  // namespace platform
