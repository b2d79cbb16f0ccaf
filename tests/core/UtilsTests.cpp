/*
 * Checks three helpers of Utils: decrypting text, scheduling a local notification, and opening
 * links. The decrypt rows feed one parameterized test that expects either a text or an error case.
 * The notification and link tests swap the process-wide platform service for a recording double,
 * call the helper, and read back what the double kept. Since those services are shared, each test
 * that installs a double clears it again at the end. The last test runs the real XdgURLOpener
 * directly, without a double.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Talvik/core/Utils.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/system/LocalNotifier.hpp"
#include "platform/system/URLOpener.hpp"

using namespace talvik;
using Crypto = Utils::CryptoError::Case;

namespace {

// Key 000102...0f (AES-128), ...17 (AES-192), ...1f (AES-256); vector
// f0e0d0c0b0a090807060504030201000. Cipher texts made with
//   printf 'Hello from Talvik 👋' | openssl enc -aes-<bits>-cbc -K <key hex> -iv <iv hex> | base64
constexpr const char* key128 = "AAECAwQFBgcICQoLDA0ODw==";
constexpr const char* key192 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYX";
constexpr const char* key256 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
constexpr const char* iv = "8ODQwLCgkIBwYFBAMCAQAA==";
constexpr const char* plain = "Hello from Talvik 👋";

struct DecryptCase {
  const char* name;
  const char* cipherText;
  const char* key;
  const char* iv;
  // A row sets exactly one of text and error. The test looks at text first and otherwise
  // dereferences error unchecked, so a row with neither would be undefined behaviour. An expected
  // empty plain text is std::string(), not {}, which would mean that no text is expected.
  std::optional<std::string> text;
  std::optional<Crypto> error;
};

class UtilsDecryptTest : public ::testing::TestWithParam<DecryptCase> {};

TEST_P(UtilsDecryptTest, DecryptsOrRejectsWithTheRightCase) {
  const auto& c = GetParam();
  auto promise = Utils::decrypt(c.cipherText, c.key, c.iv);
  // ASSERT leaves the test here when the promise is still pending, so the await calls below run
  // only on a settled one.
  ASSERT_NE(promise.state(), PromiseState::pending) << "settled before it returns";
  if (c.text) {
    EXPECT_EQ(promise.await(), *c.text);
    return;
  }
  // Only CryptoError is caught. A rejection of another type escapes the body, and GoogleTest
  // reports it as a failure.
  try {
    promise.await();
    FAIL() << "expected a rejection";
  } catch (const Utils::CryptoError& error) {
    EXPECT_EQ(error.errorCase, *c.error);
  }
}

// The rows separate two kinds of refusal: invalidInputData when a Base64 argument is malformed (a
// line break, a blank, a missing "="), and decryptionFailed when all three decode but the key,
// vector, padding or resulting text is unusable. Each row's name becomes the test's suffix, so it
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Vectors, UtilsDecryptTest,
    ::testing::Values(DecryptCase{"aes128", "yVsnntMX5d8jpFofB7mmSIRwfWBMLfPh6NLJtgyyslo=", key128, iv, plain, {}},
                      DecryptCase{"aes192", "0eTjRi6gcz0DiZ+fXIRAEKxwJ50NJ3d6J40nSTiZBwk=", key192, iv, plain, {}},
                      DecryptCase{"aes256", "ptnfeef1vIVnxoAk5I/L7bwJnpeUQaucqDRquRuFYxM=", key256, iv, plain, {}},
                      // printf '' | openssl enc -aes-128-cbc ...
                      DecryptCase{"empty", "ZDGZVhHAow9T3xcQz8Prdg==", key128, iv, std::string(), {}},
                      // The last block altered: the padding check fails.
                      DecryptCase{"alteredLastBlock",
                                  "yVsnntMX5d8jpFofB7mmSIRwfWBMLfPh6NLJtgzyslo=",
                                  key128,
                                  iv,
                                  {},
                                  Crypto::decryptionFailed},
                      // A 20-byte key.
                      DecryptCase{"key20",
                                  "yVsnntMX5d8jpFofB7mmSIRwfWBMLfPh6NLJtgyyslo=",
                                  "AAECAwQFBgcICQoLDA0ODxAREhM=",
                                  iv,
                                  {},
                                  Crypto::decryptionFailed},
                      // A 12-byte vector is refused like a wrong key length.
                      DecryptCase{"iv12",
                                  "yVsnntMX5d8jpFofB7mmSIRwfWBMLfPh6NLJtgyyslo=",
                                  key128,
                                  "8ODQwLCgkIBwYFBA",
                                  {},
                                  Crypto::decryptionFailed},
                      // printf '\xff\xfe' | openssl enc -aes-128-cbc ...: not UTF-8.
                      DecryptCase{"notUtf8", "VGiXPmBVQE/DXqvVb/n8/g==", key128, iv, {}, Crypto::decryptionFailed},
                      DecryptCase{"keyWithLineBreak",
                                  "yVsnntMX5d8jpFofB7mmSIRwfWBMLfPh6NLJtgyyslo=",
                                  "AAECAwQFBgcI\nCQoLDA0ODw==",
                                  iv,
                                  {},
                                  Crypto::invalidInputData},
                      DecryptCase{"ivWithBlank",
                                  "yVsnntMX5d8jpFofB7mmSIRwfWBMLfPh6NLJtgyyslo=",
                                  key128,
                                  "8ODQwLCgkIBw YFBAMCAQAA==",
                                  {},
                                  Crypto::invalidInputData},
                      DecryptCase{"cipherBadPadding",
                                  "yVsnntMX5d8jpFofB7mmSIRwfWBMLfPh6NLJtgyyslo",
                                  key128,
                                  iv,
                                  {},
                                  Crypto::invalidInputData}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Completes inside add, before it returns, so a test can check its handlers straight after
// scheduling. An empty failure reports success; a set one is passed on as the error text.
class RecordingNotifier : public platform::LocalNotifier {
public:
  std::vector<platform::NotificationRequest> requests;
  std::optional<std::string> failure;
  void add(const platform::NotificationRequest& request, Completion completion) override {
    requests.push_back(request);
    completion(failure);
  }
};

class UtilsNotificationTest : public ::testing::Test {
protected:
  // The notifier is declared further down, yet its default initializer has already run when this
  // body starts, so a valid pointer is installed.
  UtilsNotificationTest() { platform::LocalNotifier::setShared(notifier); }
  ~UtilsNotificationTest() override { platform::LocalNotifier::setShared(nullptr); }
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
};

TEST_F(UtilsNotificationTest, DelayThatIsAbsentOrNotPositiveMeansATenthOfASecond) {
  // Pairs of the delay given and the interval expected: none, 0.0 and -2.0 all become 0.1, while
  // 3.5 passes through unchanged.
  const std::pair<std::optional<double>, double> cases[] = {{std::nullopt, 0.1}, {0.0, 0.1}, {-2.0, 0.1}, {3.5, 3.5}};
  for (const auto& [delay, interval] : cases) Utils::scheduleLocalNotification("t", std::nullopt, std::nullopt, delay);
  // Must be an ASSERT: the loop and the checks after it index the recorded requests.
  ASSERT_EQ(notifier->requests.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(notifier->requests[i].interval, cases[i].second);
    EXPECT_FALSE(notifier->requests[i].repeats);
  }
  // These two calls had the same title and no body, and still need identifiers of their own.
  EXPECT_NE(notifier->requests[0].identifier, notifier->requests[1].identifier);
  EXPECT_EQ(notifier->requests[0].body, "");
  // Absent user info arrives as an empty object, not as JSON null.
  EXPECT_EQ(notifier->requests[0].userInfo, nlohmann::json::object());
}

TEST_F(UtilsNotificationTest, SuccessAndFailureReachTheirHandlersAndFailuresArePrinted) {
  bool succeeded = false;
  Utils::scheduleLocalNotification("Title", "Body", nlohmann::json{{"chat_id", "1"}}, 1.0, [&] { succeeded = true; });
  EXPECT_TRUE(succeeded);
  EXPECT_EQ(notifier->requests[0].userInfo["chat_id"], "1");

  // Capturing starts after the successful call, so the single line expected at the end belongs to
  // the failing one.
  platform::ConsoleCapture console;
  notifier->failure = "not allowed";
  std::string failure;
  // The success handler here would set succeeded back to false, so finding it still true below
  // shows that only the failure handler ran.
  Utils::scheduleLocalNotification(
      "Title", std::nullopt, std::nullopt, std::nullopt, [&] { succeeded = false; },
      [&](const Error& e) { failure = e.description(); });
  EXPECT_TRUE(succeeded);
  EXPECT_EQ(failure, "not allowed");
  EXPECT_EQ(console.lines(), std::vector<std::string>{"not allowed"});
}

class RecordingOpener : public platform::URLOpener {
public:
  bool openable = true;
  std::vector<std::string> opened;
  bool canOpen(const platform::URL&) const override { return openable; }
  bool open(const platform::URL& url) override {
    opened.push_back(url.absoluteString());
    return true;
  }
};

TEST(UtilsOpenURLTest, OpensExternallyOrInTheInstalledBrowserView) {
  auto opener = std::make_shared<RecordingOpener>();
  platform::URLOpener::setShared(opener);
  auto url = *platform::URL::parse("https://127.0.0.1/page");

  Utils::openURL(url);
  // Leaving out the second argument and passing false take the same way, hence two opened links.
  Utils::openURL(url, false);
  EXPECT_EQ(opener->opened.size(), 2u);

  Utils::openURL(url, true);  // no browser view installed: nothing happens
  std::vector<std::string> presented;
  // The presenter holds a reference to the local vector, so it has to be removed before this test
  // returns.
  Utils::setInAppBrowserPresenter([&](const platform::URL& u) { presented.push_back(u.absoluteString()); });
  Utils::openURL(url, true);
  EXPECT_EQ(presented, std::vector<std::string>{"https://127.0.0.1/page"});
  // Still 2: the link went to the presenter instead of the opener, not to both.
  EXPECT_EQ(opener->opened.size(), 2u);

  // openExternalURL heeds canOpen: while it says no the count stays at 2, and once it says yes the
  // same link makes it 3.
  opener->openable = false;
  Utils::openExternalURL(url);
  EXPECT_EQ(opener->opened.size(), 2u);
  opener->openable = true;
  Utils::openExternalURL(url);
  EXPECT_EQ(opener->opened.size(), 3u);

  Utils::setInAppBrowserPresenter(nullptr);
  platform::URLOpener::setShared(nullptr);
}

TEST(XdgURLOpenerTest, RefusesSchemesOtherThanWebMailAndPhone) {
  platform::XdgURLOpener opener;
  for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "smb://127.0.0.1/share"}) {
    auto url = platform::URL::parse(link);
    // Each link has to parse first, so that the refusals below come from the opener and not from
    // the parser.
    ASSERT_TRUE(url) << link;
    EXPECT_FALSE(opener.canOpen(*url)) << link;
    // open is called even though canOpen said no, because it must refuse the scheme by itself.
    EXPECT_FALSE(opener.open(*url)) << link;
  }
}

}  // namespace
