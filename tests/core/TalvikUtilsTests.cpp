/*
 * Checks the upload of a stored push token, the choice of a video platform for a link, and what is
 * reported when Sentry is not available. An upload reads the token from the secure store, passes
 * it to the registrar and saves both returned secrets, and the token counts as uploaded only if
 * all of that succeeded. Store, registrar and uploaded mark are shared by the whole process, so
 * the fixture installs its own and resets them afterwards. Console and log are captured
 * separately, because some messages go to only one of them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Talvik/core/KeychainService.hpp"
#include "Talvik/core/LogUtils.hpp"
#include "Talvik/core/SentryHelper.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "Talvik/core/TalvikUtils.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/keychain/MemoryItemStore.hpp"
#include "platform/log/LogCapture.hpp"
#include "support/ConfigFixture.hpp"

using namespace talvik;

namespace {

// Records each token it is asked to register and answers with a promise that is already settled.
// The outcome depends on answer alone: the secrets while it is set, HTTP error 500 once a test has
// emptied it.
class FakeRegistrar : public NotificationRegistrar {
public:
  std::vector<std::string> tokens;
  // Both strings are 24 characters long, the number expected in the console lines, and they begin
  // differently, so the tests would notice if key and IV were swapped.
  std::optional<PushEncryptionSecrets> answer =
      PushEncryptionSecrets{"S2V5S2V5S2V5S2V5S2V5Sw==", "SVZJVklWSVZJVklWSVZJVg=="};
  Promise<PushEncryptionSecrets> registerNotificationService(const std::string& deviceToken) override {
    tokens.push_back(deviceToken);
    if (answer) return Promise<PushEncryptionSecrets>::fulfilled(*answer);
    return Promise<PushEncryptionSecrets>::rejected(TalvikSDKError::httpError(500));
  }
};

class PushUploadTest : public ::testing::Test {
protected:
  PushUploadTest() {
    platform::SecureItemStore::setShared(store);
    TalvikUtils::setNotificationRegistrar(registrar);
  }
  ~PushUploadTest() override {
    platform::SecureItemStore::setShared(nullptr);
    TalvikUtils::setNotificationRegistrar(nullptr);
    // A mark left set would make the next test's upload reject as already done.
    TalvikUtils::setIsAPNSTokenUploaded(false);
  }

  // Runs the upload to its end; the error's description when it rejected.
  std::optional<std::string> upload() {
    auto promise = TalvikUtils::uploadAPNSTokenIfNeeded();
    // Runs the queued steps first, so that await finds a settled promise and does not have to
    // block.
    clock.runUntilIdle();
    try {
      promise.await();
      // No value stands for success, so a test can compare the result with nullopt or with the
      // exact error text.
      return std::nullopt;
    } catch (const std::exception& error) {
      return error.what();
    }
  }

  platform::dispatch::VirtualClock clock;
  test::ConfigFixture resources;
  std::shared_ptr<platform::MemoryItemStore> store = std::make_shared<platform::MemoryItemStore>();
  std::shared_ptr<FakeRegistrar> registrar = std::make_shared<FakeRegistrar>();
  platform::ConsoleCapture console;
  platform::log::LogCapture log;
};

// One message covers two causes, a missing token and one already uploaded. The tests tell them
// apart by the number of tokens the registrar has received.
constexpr const char* notReadable = "generic(description: \"APNS token couldn't be read or it is alreay uploaded.\")";

TEST_F(PushUploadTest, WithoutAStoredTokenRejectsAtOnceAndSendsNothing) {
  EXPECT_EQ(upload(), notReadable);
  EXPECT_TRUE(registrar->tokens.empty());
}

TEST_F(PushUploadTest, StoresBothSecretsPrintsTheirLengthsOnlyAndUploadsOnce) {
  store->save("APNS_TOKEN", "device-token");
  EXPECT_EQ(upload(), std::nullopt);
  EXPECT_TRUE(TalvikUtils::isAPNSTokenUploaded());
  EXPECT_EQ(registrar->tokens, std::vector<std::string>{"device-token"});
  EXPECT_EQ(store->read("ENCRYPTION_KEY"), "S2V5S2V5S2V5S2V5S2V5Sw==");
  EXPECT_EQ(store->read("ENCRYPTION_IV"), "SVZJVklWSVZJVklWSVZJVg==");
  EXPECT_TRUE(console.contains("Encryption Key saved: 24 characters"));
  EXPECT_TRUE(console.contains("Encryption IV saved: 24 characters"));
  // S2V5 and SVZJ are the opening characters of the two secrets, so a line that printed even the
  // beginning of either would be caught.
  for (const auto& line : console.lines()) {
    EXPECT_EQ(line.find("S2V5"), std::string::npos) << line;
    EXPECT_EQ(line.find("SVZJ"), std::string::npos) << line;
  }

  EXPECT_EQ(upload(), notReadable);
  // Still one token: the repeated upload is turned down before it gets to the registrar.
  EXPECT_EQ(registrar->tokens.size(), 1u);
  TalvikUtils::setIsAPNSTokenUploaded(false);  // the client's reset after a chat ends
  EXPECT_EQ(upload(), std::nullopt);
  EXPECT_EQ(registrar->tokens.size(), 2u);
}

TEST_F(PushUploadTest, AFailedSecretSaveLeavesTheTokenNotUploadedAndLogsAnError) {
  store->save("APNS_TOKEN", "device-token");
  // Only the IV fails to save. The key is still saved and announced, but the upload as a whole
  // rejects and the token stays marked as not uploaded, which leaves a later attempt possible.
  store->setFailsSaves(std::string("ENCRYPTION_IV"));
  EXPECT_EQ(upload(), "generic(description: \"Push encryption secrets couldn't be saved.\")");
  EXPECT_FALSE(TalvikUtils::isAPNSTokenUploaded());
  EXPECT_TRUE(console.contains("Encryption Key saved: 24 characters"));
  EXPECT_FALSE(console.contains("Encryption IV saved: 24 characters"));
  auto entries = log.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].type, platform::log::LogType::error);
  EXPECT_EQ(entries[0].message, "❌ Push encryption key or IV could not be saved to the keychain");
}

TEST_F(PushUploadTest, AFailedRegistrationRejectsWithItsOwnError) {
  store->save("APNS_TOKEN", "device-token");
  registrar->answer.reset();
  // The registrar's error is passed on unchanged, not replaced by one of the upload's own generic
  // texts.
  EXPECT_EQ(upload(), "httpError(statusCode: 500)");
  EXPECT_FALSE(TalvikUtils::isAPNSTokenUploaded());
}

TEST(TalvikUtilsTest, VideoPlatformByHostThenExtension) {
  // Known hosts are recognised with subdomains such as m. or player. in front. For other hosts the
  // extension of the path decides: a query after it does not matter, so clip.mp4?token=1 counts as
  // mp4, but case does, so clip.MP4 is other. The file link ends in .mp4 and is still other.
  const std::pair<const char*, VideoPlatform> cases[] = {
      {"https://www.youtube.com/watch?v=x", VideoPlatform::youtube},
      {"https://m.youtube.com/watch?v=x", VideoPlatform::youtube},
      {"https://youtu.be/x", VideoPlatform::youtube},
      {"https://player.vimeo.com/video/1", VideoPlatform::vimeo},
      {"https://127.0.0.1/media/clip.mp4?token=1", VideoPlatform::mp4},
      {"https://127.0.0.1/media/clip.MP4", VideoPlatform::other},
      {"https://127.0.0.1/media/clip", VideoPlatform::other},
      {"file:clip.mp4", VideoPlatform::other},
  };
  for (const auto& [link, expected] : cases) {
    auto url = platform::URL::parse(link);
    // The URL is dereferenced on the next line, so a link that does not parse has to stop the test
    // here.
    ASSERT_TRUE(url) << link;
    EXPECT_EQ(TalvikUtils::videoPlatform(*url), expected) << link;
  }
}

TEST(TalvikUtilsTest, SwitchingCrashReportingOnOnlyLogsTheHintEachTime) {
  test::ConfigFixture resources;
  platform::ConsoleCapture console;
  platform::log::LogCapture log;
  TalvikUtils::setEnableCrashReporting(true);
  TalvikUtils::applyCrashReportingSetting();
  TalvikUtils::applyCrashReportingSetting();
  auto entries = log.entries();
  // Each of the two calls logs one error and three info lines, which makes 2 × 4 = 8. The hint is
  // thus repeated and not limited to the first call.
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[0].type, platform::log::LogType::error);
  EXPECT_EQ(entries[0].message,
            "❌ ⚠️ Crash reporting is enabled but Sentry is not available. To enable crash reporting, please add "
            "Sentry to your project:");
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(entries[i].type, platform::log::LogType::info);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(entries[i].message.rfind("ℹ️    • ", 0), 0u) << entries[i].message;
  }
  // The setting is on, yet reporting does not count as active while Sentry is missing.
  EXPECT_FALSE(TalvikUtils::isCrashReportingActive());

  // Drops the eight earlier entries, so that an empty log proves the disabled setting stays
  // silent.
  log.clear();
  TalvikUtils::setEnableCrashReporting(false);
  TalvikUtils::applyCrashReportingSetting();
  EXPECT_TRUE(log.entries().empty());
  // The console has been captured since the start of the test, so this also shows that the hints
  // went to the log alone.
  EXPECT_TRUE(console.lines().empty());
}

TEST(SentryHelperTest, EveryOperationPrintsItsSkipLineOnce) {
  platform::ConsoleCapture console;
  SentryHelper::configureScope(42);
  SentryHelper::updateScope("development");
  SentryHelper::addScopeTags({{"version", "1.0"}});
  SentryHelper::addBreadcrumb("crumb", LogType::info, {{"line", 0}});
  SentryHelper::reportError(Error(TalvikSDKError::invalidData()));
  // An absent error gives the same line as a real one, which is why that text names both reasons.
  SentryHelper::reportError(std::nullopt);
  // Comparing the whole list fixes both number and order: six calls give six lines, so a doubled
  // or missing one fails.
  EXPECT_EQ(console.lines(), (std::vector<std::string>{
                                 "Sentry not available - skipping configureScope",
                                 "Sentry not available - skipping updateScope",
                                 "Sentry not available - skipping addScopeTags",
                                 "Sentry not available - skipping addBreadcrumb",
                                 "Sentry not available or no error - skipping reportError",
                                 "Sentry not available or no error - skipping reportError",
                             }));
}

}  // namespace
