/*
 * Checks that property lists survive being written as XML and read back, that binary lists can be
 * read too, and that unusable input gives an empty result. Parsing works on bytes and reading on a
 * path, and both return an optional, so the tests check it before looking inside. The binary
 * samples are kept as Base64 and decoded first. The file test builds its scratch directory beside
 * the location named by XDG_DATA_HOME.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/Base64.hpp"
#include "platform/plist/PropertyList.hpp"
#include "tests/platform/foundation/NamedPipe.hpp"

using platform::plist::Value;

namespace {

// The span is only a view of the string's storage, so the string has to live until the parse is
// over. A temporary passed within the same full expression does.
std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(PropertyListTest, ReadsWhatItWritesAsXML) {
  // The text holds a literal &lt; next to real angle brackets: if the writer left the ampersand
  // unescaped, it would come back as a bare bracket. The data bytes 0 and 255 are the two ends of
  // a byte's range.
  Value::Dictionary original{{"text", "ü &lt; <x>"},
                             {"count", -5},
                             {"ratio", 1.5},
                             {"on", true},
                             {"data", Value::Data{0, 255}},
                             {"list", Value::Array{"a", 2}},
                             {"nested", Value::Dictionary{{"host", "http://127.0.0.1"}}}};
  auto xml = platform::plist::toXML(original);
  auto parsed = platform::plist::parse(bytes(xml));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, Value(original));
}

// Made with Python's plistlib (FMT_BINARY, sorted keys) from
// {'ENVIRONMENT':'production','count':-5,'ratio':1.5,'on':True,
//  'nested':{'host':'http://127.0.0.1','port':8080},'list':['a',2]}.
TEST(PropertyListTest, ReadsBinaryLists) {
  auto data = platform::base64Decode(
      "YnBsaXN0MDDWAQIDBAUGBwgJDBESW0VOVklST05NRU5UVWNvdW50VGxpc3RWbmVzdGVkUm9uVXJhdGlvWnByb2R1Y3Rpb24T//////////uiCgtR"
      "YRAC0g0ODxBUaG9zdFRwb3J0XxAQaHR0cDovLzEyNy4wLjAuMREfkAkjP/gAAAAAAAAIFSEnLDM2PEdQU1VXXGFmeXx9AAAAAAAAAQEAAAAAAAAA"
      "EwAAAAAAAAAAAAAAAAAAAIY=");
  ASSERT_TRUE(data.has_value());
  auto parsed = platform::plist::parse(*data);
  // The lookups below dereference their results without a check, so the test must stop here if the
  // root is no dictionary.
  ASSERT_TRUE(parsed && parsed->dictionary());
  const auto& root = *parsed->dictionary();
  EXPECT_EQ(*root.at("ENVIRONMENT").string(), "production");
  EXPECT_EQ(*root.at("count").integer(), -5);
  EXPECT_EQ(*root.at("ratio").real(), 1.5);
  EXPECT_TRUE(*root.at("on").boolean());
  EXPECT_EQ(*root.at("nested").dictionary()->at("port").integer(), 8080);
  EXPECT_EQ(root.at("list"), Value(Value::Array{"a", 2}));
}

// Made with plistlib as above. libplist aborts the process when asked for a
// text holding U+0000, so lists that can hold one must be refused, not read.
TEST(PropertyListTest, ListsWithTextsHoldingNulAreRefused) {
  // Binary lists store non-ASCII text in 16-bit units, where a plain letter such as k has a zero
  // byte. The readable sample therefore guards against a check that refuses zero bytes when it
  // should look for a zero character.
  const struct {
    const char* base64;
    bool readable;
  } cases[] = {
      {"YnBsaXN0MDDRAQJiAGsA6WIA/CCsCAsQAAAAAAAAAQEAAAAAAAAAAwAAAAAAAAAAAAAAAAAAABU=", true},   // {'ké': 'ü€'}
      {"YnBsaXN0MDDRAQJiAOkAABABCAsQAAAAAAAAAQEAAAAAAAAAAwAAAAAAAAAAAAAAAAAAABI=", false},      // {'é\0': 1}
      {"YnBsaXN0MDDRAQJRa2MA6QAAAHoICw0AAAAAAAABAQAAAAAAAAADAAAAAAAAAAAAAAAAAAAAFA==", false},  // {'k': 'é\0z'}
  };
  for (const auto& c : cases) {
    auto data = platform::base64Decode(c.base64);
    ASSERT_TRUE(data.has_value());
    auto parsed = platform::plist::parse(*data);
    EXPECT_EQ(parsed.has_value(), c.readable) << c.base64;
  }
  for (std::string xml : {std::string("<plist><dict><key>a\0b</key><string>v</string></dict></plist>"),
                          std::string("<plist><string>a\0b</string></plist>")}) {
    EXPECT_FALSE(platform::plist::parse(bytes(xml)).has_value());
  }
  // Being accepted is not enough, so the first sample is parsed again to see that its text comes
  // out as UTF-8: é as C3 A9, ü as C3 BC and € as E2 82 AC.
  auto readable = platform::plist::parse(*platform::base64Decode(cases[0].base64));
  ASSERT_TRUE(readable && readable->dictionary());
  EXPECT_EQ(*readable->dictionary()->at("k\xC3\xA9").string(), "\xC3\xBC\xE2\x82\xAC");
}

TEST(PropertyListTest, DatesBeyondWhatAListHoldsAreWrittenAtItsEnds) {
  constexpr double reference = 978307200.0;  // 2001-01-01, where the list's seconds count from
  // The ends are those of a signed 32-bit count of seconds from the reference. The upper one is
  // 978307200 + 2147483647 = 3125790847, in January 2069, so a date in 2100 is read back as that
  // value.
  const std::pair<double, double> cases[] = {
      {1709647629.0, 1709647629.0},              // 2024-03-05T14:07:09Z
      {4102444800.0, reference + 2147483647.0},  // 2100 is after the last second
      {-1e12, reference - 2147483648.0},         // far before the first
  };
  for (const auto& [written, read] : cases) {
    auto parsed = platform::plist::parse(bytes(platform::plist::toXML(Value(Value::Date{written}))));
    ASSERT_TRUE(parsed && parsed->date()) << written;
    EXPECT_DOUBLE_EQ(parsed->date()->secondsSince1970, read) << written;
  }
}

TEST(PropertyListTest, RejectsWhatIsNoPropertyList) {
  // The inputs are nothing at all, plain text, XML that stops before its closing tags, and the
  // binary signature with no valid list behind it.
  for (std::string text : {std::string(), std::string("not a list"), std::string("<plist><dict><key>a</key>"),
                           std::string("bplist00garbage")}) {
    EXPECT_FALSE(platform::plist::parse(bytes(text)).has_value()) << text;
  }
  EXPECT_FALSE(platform::plist::readFile("/nonexistent/Config.plist").has_value());
}

// A host may name any location as its configuration list: what is not a
// readable file reads as nothing, at once.
TEST(PropertyListTest, ALocationThatIsNoReadableFileReadsAsNothingAtOnce) {
  namespace fs = std::filesystem;
  // getenv returns null for an unset variable and a path cannot be built from null, so the
  // environment of the test run has to define this one.
  const auto scratch = fs::path(std::getenv("XDG_DATA_HOME")).parent_path() / "property-list-test";
  // Clears what an earlier run left behind if it ended before its own cleanup.
  fs::remove_all(scratch);
  // A directory with the usual file name: the name fits, the kind does not.
  fs::create_directories(scratch / "Config.plist");
  // Opening a pipe for reading normally blocks until a writer appears, and none does here, so a
  // reader that simply opened it would hang the test.
  const talvik::test::NamedPipe pipe(scratch / "pipe.plist");
  ASSERT_TRUE(pipe.created());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before it is read below.
  std::ofstream(scratch / "kept.plist") << platform::plist::toXML(Value::Dictionary{{"VERSION", "1.0"}});

  // On Linux /proc/self/mem looks like a regular file, yet reading it from the start fails, so a
  // check of the file's kind alone would not cover it.
  for (const fs::path& file : {scratch / "Config.plist", scratch / "pipe.plist", fs::path("/proc/self/mem")}) {
    SCOPED_TRACE(file.string());
    EXPECT_FALSE(platform::plist::readFile(file).has_value());
  }
  // An ordinary file in the same directory is read, which shows that the refusals above are not
  // caused by the location.
  EXPECT_EQ(platform::plist::readFile(scratch / "kept.plist"), Value(Value::Dictionary{{"VERSION", "1.0"}}));
  fs::remove_all(scratch);
}

}  // namespace
