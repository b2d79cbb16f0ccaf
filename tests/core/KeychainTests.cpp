/*
 * Tests stored secrets from the file on disk up to the token's expiry. FileItemStore keeps one
 * file per account, and KeychainService works through whichever SecureItemStore is shared, here
 * one in memory. The expiry check reads the stored token and looks at its body, which must decode
 * the way the DecodedJWT tests lay down. Stores may keep what they have read, so several tests
 * open another store on the same directory to see what is really on disk.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Talvik/core/DecodedJWT.hpp"
#include "Talvik/core/KeychainService.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/keychain/FileItemStore.hpp"
#include "platform/keychain/MemoryItemStore.hpp"
#include "tests/support/NoFreeDescriptors.hpp"

using namespace talvik;
namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

// Encodes text as one token segment. It does not check that the text is JSON, so tests can also
// pass broken input such as "{nope".
std::string segment(const std::string& json) {
  return platform::base64UrlEncode(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
}

// Joins a fixed header, the given body and the signature with dots. The signature goes in as
// given, neither encoded nor computed.
std::string token(const std::string& body, const std::string& signature = "sig") {
  return segment(R"({"alg":"HS256","typ":"JWT"})") + "." + segment(body) + "." + signature;
}

class FileItemStoreTest : public ::testing::Test {
protected:
  // The process id keeps test processes that run side by side apart. Tests within one process
  // share the name, so the destructor has to remove the directory before the next one starts.
  fs::path directory = fs::temp_directory_path() / ("talvik-keychain-" + std::to_string(::getpid()));
  ~FileItemStoreTest() override { fs::remove_all(directory); }
};

TEST_F(FileItemStoreTest, ItemsOutliveTheStoreThatWroteThem) {
  {
    platform::FileItemStore first(directory);
    ASSERT_TRUE(first.save("APNS_TOKEN", "abc"));
    ASSERT_TRUE(first.save("APNS_TOKEN", "def"));
  }
  // A second store on the same directory has nothing in memory, so "def" must come from the file,
  // and the later save must have replaced the earlier one.
  platform::FileItemStore second(directory);
  EXPECT_EQ(second.read("APNS_TOKEN"), "def");
  // The mask leaves only the nine permission bits, so a set-group-id bit, for example, does not
  // matter. The directory must be 0700 and the item 0600.
  EXPECT_EQ(fs::status(directory).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(second.itemPath("APNS_TOKEN")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  second.remove("APNS_TOKEN");
  EXPECT_EQ(platform::FileItemStore(directory).read("APNS_TOKEN"), std::nullopt);
}

TEST_F(FileItemStoreTest, AFailedSaveKeepsThePreviousValue) {
  platform::FileItemStore store(directory);
  ASSERT_TRUE(store.save("ENCRYPTION_KEY", "old"));
  // The second argument takes the place of the write to disk; returning false makes the save fail
  // without a real disk error.
  platform::FileItemStore failing(directory, [](const fs::path&, std::span<const std::uint8_t>) { return false; });
  EXPECT_FALSE(failing.save("ENCRYPTION_KEY", "new"));
  EXPECT_EQ(platform::FileItemStore(directory).read("ENCRYPTION_KEY"), "old");
}

// A store keeps what it read; a change made through another store (or another
// process) must still reach it, as must a save of the same length.
TEST_F(FileItemStoreTest, AStoreSeesChangesMadeBesideIt) {
  platform::FileItemStore reader(directory);
  platform::FileItemStore writer(directory);
  ASSERT_TRUE(writer.save("APNS_TOKEN", "abc"));
  EXPECT_EQ(reader.read("APNS_TOKEN"), "abc");
  ASSERT_TRUE(writer.save("APNS_TOKEN", "xyz"));
  EXPECT_EQ(reader.read("APNS_TOKEN"), "xyz");
  // The reader's own save must not make it blind to later changes: the removal and the new value
  // written by the other store still have to show.
  ASSERT_TRUE(reader.save("APNS_TOKEN", "own"));
  EXPECT_EQ(reader.read("APNS_TOKEN"), "own");
  writer.remove("APNS_TOKEN");
  EXPECT_EQ(reader.read("APNS_TOKEN"), std::nullopt);
  ASSERT_TRUE(writer.save("APNS_TOKEN", "back"));
  EXPECT_EQ(reader.read("APNS_TOKEN"), "back");
}

// A read that fails for a moment answers nothing, as a failed query does, but
// is not taken for the stored value: once the process has descriptors again
// the item reads as it is.
TEST_F(FileItemStoreTest, AReadThatFailedIsTriedAgain) {
  // In this style the child process runs the test binary again from the start instead of
  // continuing from a bare fork, so it does not depend on threads the parent may have had.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Running out of descriptors would disturb the whole process, so this happens in a child. _Exit
  // skips destructors, the fixture's included, which is why the child removes its directory
  // itself. Exit code 2 means that the first save already failed. Both results are printed only
  // after the descriptors are free again.
  EXPECT_EXIT(
      {
        platform::FileItemStore store(directory);
        if (!store.save("KEYCHAIN_CLIENT_AUTH_TOKEN", "token")) std::_Exit(2);
        std::optional<std::string> duringTheFailure;
        {
          const talvik::test::NoFreeDescriptors none;
          duringTheFailure = store.read("KEYCHAIN_CLIENT_AUTH_TOKEN");
        }
        const auto after = store.read("KEYCHAIN_CLIENT_AUTH_TOKEN");
        std::fprintf(stderr, "during: %s, after: %s.\n", duringTheFailure.value_or("nothing").c_str(),
                     after.value_or("nothing").c_str());
        fs::remove_all(directory);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "during: nothing, after: token[.]");
}

TEST_F(FileItemStoreTest, AccountNamesCannotLeaveTheDirectory) {
  platform::FileItemStore store(directory);
  // Whatever the name, the item must be a direct child of the directory. That includes "." and the
  // empty name, which could otherwise stand for the directory itself.
  for (const char* account : {"../escape", "/etc/passwd", ".", "a/b", ""}) {
    auto path = store.itemPath(account);
    EXPECT_EQ(path.parent_path(), directory) << account;
  }
  // A name holding a slash and a name holding the text "%2F" must not share a file, or one account
  // would overwrite the other.
  EXPECT_NE(store.itemPath("a/b"), store.itemPath("a%2Fb"));
  ASSERT_TRUE(store.save("../escape", "x"));
  EXPECT_FALSE(fs::exists(directory.parent_path() / "escape"));
  EXPECT_EQ(store.read("../escape"), "x");
}

class KeychainServiceTest : public ::testing::Test {
protected:
  // KeychainService takes only a key, so the store has to be shared before use. Members are
  // initialised before the constructor body runs, so store already exists here although it is
  // declared further down. The destructor clears the shared store so that it does not carry over
  // into later tests.
  KeychainServiceTest() { platform::SecureItemStore::setShared(store); }
  ~KeychainServiceTest() override { platform::SecureItemStore::setShared(nullptr); }

  // Saves straight into the store, not through the service, so no outcome line is printed.
  void storeToken(const std::string& jwt) { store->save(KeychainService::authTokenKey, jwt); }

  std::shared_ptr<platform::MemoryItemStore> store = std::make_shared<platform::MemoryItemStore>();
  platform::ConsoleCapture console;
};

TEST_F(KeychainServiceTest, SavePrintsItsOutcomeAndAFailedSaveKeepsTheOldValue) {
  KeychainService item("APNS_TOKEN");
  EXPECT_EQ(item.read(), std::nullopt);
  EXPECT_TRUE(item.save("first"));
  EXPECT_TRUE(item.save("second"));
  store->setFailsSaves(true);
  EXPECT_FALSE(item.save("third"));
  EXPECT_EQ(item.read(), "second");
  // One line for each of the three saves, the failed one included, and none for the reads. The
  // lines name the key and the outcome but not the value.
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"Value for key APNS_TOKEN Added to Keychain: true",
                                                       "Value for key APNS_TOKEN Added to Keychain: true",
                                                       "Value for key APNS_TOKEN Added to Keychain: false"}));
  item.remove();
  EXPECT_EQ(item.read(), std::nullopt);
}

TEST_F(KeychainServiceTest, BytesThatAreNotUTF8ReadAsNothing) {
  // The bytes FF and FE cannot occur in UTF-8, so the item exists but cannot be given out as text.
  store->save("K", "\xff\xfe");
  EXPECT_EQ(KeychainService("K").read(), std::nullopt);
}

TEST_F(KeychainServiceTest, ExpiryCountsFromThirtySecondsBeforeExp) {
  auto now = Clock::time_point(std::chrono::seconds(1'700'000'000));
  // A token counts as expired once exp minus 30 seconds is not later than now. With now at
  // 1700000000, an exp of 1700000030 is expired, while 1700000030.5 still has half a second, so
  // the fraction must not be cut off. A missing exp or one that is not a number counts as expired.
  // A body that is not an object gives no answer at all.
  const std::pair<std::string, std::optional<bool>> cases[] = {
      {R"({"exp":1700000030})", true}, {R"({"exp":1700000031})", false}, {R"({"exp":1700000030.5})", false},
      {R"({"exp":1699999000})", true}, {R"({"sub":"user"})", true},      {R"({"exp":"1800000000"})", true},
      {R"({"exp":1e300})", false},  // beyond the clock's range either way
      {R"({"exp":-1e300})", true},     {"[1,2]", std::nullopt},
  };
  for (const auto& [body, expected] : cases) {
    storeToken(token(body));
    EXPECT_EQ(KeychainService::isAuthTokenExpired(now), expected) << body;
  }
  storeToken("not-a-token");
  // A token that cannot be decoded and a token that is not there give the same empty result, which
  // callers must keep apart from false.
  EXPECT_EQ(KeychainService::isAuthTokenExpired(now), std::nullopt);
  store->remove(KeychainService::authTokenKey);
  EXPECT_EQ(KeychainService::isAuthTokenExpired(now), std::nullopt);
}

TEST(DecodedJWTTest, PartCountMustBeThree) {
  // Empty parts count too: the three dots of "..." separate four of them.
  const std::pair<std::string, int> cases[] = {{"abc", 1}, {"a.b", 2}, {"a.b.c.d", 4}, {"...", 4}};
  for (const auto& [jwt, count] : cases) {
    try {
      DecodedJWT decoded(jwt);
      FAIL() << jwt;
    } catch (const TalvikSDKError& error) {
      EXPECT_EQ(error.errorCase(), TalvikSDKError::Case::invalidJWTPartCount);
      EXPECT_EQ(error.text(), jwt);
      EXPECT_EQ(error.number(), count);
    }
  }
}

TEST(DecodedJWTTest, SegmentsDecodeToObjectsOrFailWithTheSegment) {
  // {"a":1} is eyJhIjoxfQ (length 2 mod 4); {"ab":1} is eyJhYiI6MX0 (3 mod 4).
  DecodedJWT two("eyJhIjoxfQ.eyJhYiI6MX0.");
  EXPECT_EQ(two.header, nlohmann::json({{"a", 1}}));
  EXPECT_EQ(two.body, nlohmann::json({{"ab", 1}}));
  // An empty signature is accepted, since the closing dot still makes it the third part.
  EXPECT_EQ(two.signature, "");
  EXPECT_EQ(two.token, "eyJhIjoxfQ.eyJhYiI6MX0.");

  struct Case {
    std::string jwt;
    TalvikSDKError::Case error;
    // The error must carry the failing segment alone, not the whole token.
    std::string part;
  };
  // Nested too deep to copy or compare without exhausting the stack.
  const std::string deep = segment(R"({"a":)" + std::string(100000, '[') + std::string(100000, ']') + "}");
  // Valid JSON is not enough: "[1]" parses but is no object, so it fails like "{nope". An empty
  // header decodes to no bytes, which is not JSON either, and is reported with an empty text.
  const Case cases[] = {
      {"eyJhIjoxfQ.eyJhIjoxfQx.s", TalvikSDKError::Case::invalidBase64URL, "eyJhIjoxfQx"},  // 1 mod 4
      {"eyJhIjoxfQ." + segment("[1]") + ".s", TalvikSDKError::Case::invalidJSON, segment("[1]")},
      {segment("{nope") + ".eyJhIjoxfQ.s", TalvikSDKError::Case::invalidJSON, segment("{nope")},
      {".eyJhIjoxfQ.s", TalvikSDKError::Case::invalidJSON, ""},
      {"eyJhIjoxfQ." + deep + ".s", TalvikSDKError::Case::invalidJSON, deep},
  };
  for (const auto& c : cases) {
    try {
      DecodedJWT decoded(c.jwt);
      FAIL() << c.jwt;
    } catch (const TalvikSDKError& error) {
      EXPECT_EQ(error.errorCase(), c.error) << c.jwt;
      EXPECT_EQ(error.text(), c.part) << c.jwt;
    }
  }
}

TEST(DecodedJWTTest, UrlAlphabetIsAccepted) {
  // {"k":"~~~>>>"} contains bytes that base64url writes with "-" or "_".
  auto body = segment(R"({"k":"~~~>>>"})");
  // Makes sure the sample really tests the URL alphabet. The bytes 7E 7E 7E of "~~~" split into
  // the six-bit values 31, 39, 57 and 62, and 62 is written as "-" where plain base64 has "+".
  ASSERT_NE(body.find_first_of("-_"), std::string::npos);
  EXPECT_EQ(DecodedJWT("eyJhIjoxfQ." + body + ".x").body["k"], "~~~>>>");
}

}  // namespace
