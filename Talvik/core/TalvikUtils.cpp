/*
 * Connects push-token registration, video link classification and the crash-reporting switch to
 * process-wide state. The upload reads the token from the keychain, sends it through the installed
 * registrar and settles its promise from callbacks on promisesQueue(). Crash reporting works in
 * two steps: the setter only records what the host wants, and applyCrashReportingSetting() acts on
 * it.
 */
#include "Talvik/core/TalvikUtils.hpp"

#include <atomic>

#include "Talvik/core/Config.hpp"
#include "Talvik/core/KeychainService.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/SentryHelper.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Slot.hpp"

namespace talvik {

namespace {

// Kept in memory only, so a new process starts at false and can register the token again.
std::atomic<bool> apnsTokenUploaded{false};
// What has been started, as opposed to crashReportingEnabled, which is what the host asked for.
std::atomic<bool> crashReportingActive{false};
std::atomic<bool> crashReportingEnabled{false};

platform::Slot<std::shared_ptr<NotificationRegistrar>> installedRegistrar;

// Saves one secret; the console learns its length, never the secret.
bool saveSecret(std::string_view item, const std::string& secret, const std::string& line) {
  if (!KeychainService(std::string(item)).save(secret)) return false;
  platform::Console::print(line + std::to_string(secret.size()) + " characters");
  return true;
}

}  // namespace

bool TalvikUtils::isAPNSTokenUploaded() { return apnsTokenUploaded.load(); }
void TalvikUtils::setIsAPNSTokenUploaded(bool uploaded) { apnsTokenUploaded.store(uploaded); }
bool TalvikUtils::isCrashReportingActive() { return crashReportingActive.load(); }

void TalvikUtils::setNotificationRegistrar(std::shared_ptr<NotificationRegistrar> newRegistrar) {
  installedRegistrar.set(std::move(newRegistrar));
}

Promise<> TalvikUtils::uploadAPNSTokenIfNeeded() {
  Promise<> result;
  auto token = KeychainService(std::string(KeychainService::apnsTokenKey)).read();
  // A missing token and a finished upload reject with the same error, so a repeated call after
  // success is a rejection, not a fulfilled promise.
  if (!token || isAPNSTokenUploaded()) {
    result.reject(TalvikSDKError::generic("APNS token couldn't be read or it is alreay uploaded."));
    return result;
  }
  // This copy of the shared pointer keeps the registrar alive through the call even if another is
  // installed meanwhile.
  auto backend = installedRegistrar.get();
  if (!backend) {
    result.reject(TalvikSDKError::configNotSet());
    return result;
  }
  // Both callbacks capture a copy of `result`. Settling that copy settles the promise the caller
  // already holds.
  backend->registerNotificationService(*token)
      .whenFulfilled(promisesQueue(),
                     [result](const PushEncryptionSecrets& secrets) {
                       // Both saves run before either result is checked, so one secret can be
                       // stored without the other. The uploaded flag turns true only for the
                       // complete pair.
                       bool keySaved = saveSecret(KeychainService::encryptionKeyKey, secrets.encryptionKey,
                                                  "Encryption Key saved: ");
                       bool ivSaved =
                           saveSecret(KeychainService::encryptionIVKey, secrets.encryptionIV, "Encryption IV saved: ");
                       if (keySaved && ivSaved) {
                         // Set before fulfilling, so code that runs on fulfilment already sees the
                         // token as uploaded.
                         setIsAPNSTokenUploaded(true);
                         result.fulfill();
                         return;
                       }
                       // Without both secrets no push payload could be read: try again next time.
                       setIsAPNSTokenUploaded(false);
                       LogHelper::log<TalvikUtils>({"Push encryption key or IV could not be saved to the keychain"},
                                                   LogType::error);
                       result.reject(TalvikSDKError::generic("Push encryption secrets couldn't be saved."));
                     })
      .whenRejected(promisesQueue(), [result](const Error& error) {
        // The flag stays false after a backend failure, which lets a later call register again.
        // The backend's error is passed on unchanged.
        setIsAPNSTokenUploaded(false);
        result.reject(error);
      });
  return result;
}

VideoPlatform TalvikUtils::videoPlatform(const platform::URL& url) {
  auto host = url.host();
  // Comes before the extension test, so a link without a host is `other` even when its path ends
  // in .mp4.
  if (!host) return VideoPlatform::other;
  if (host->find("youtube.com") != std::string::npos || host->find("youtu.be") != std::string::npos) {
    return VideoPlatform::youtube;
  }
  if (host->find("vimeo.com") != std::string::npos) return VideoPlatform::vimeo;
  if (url.pathExtension() == "mp4") return VideoPlatform::mp4;
  return VideoPlatform::other;
}

bool TalvikUtils::enableCrashReporting() { return crashReportingEnabled.load(); }
void TalvikUtils::setEnableCrashReporting(bool enabled) { crashReportingEnabled.store(enabled); }

void TalvikUtils::applyCrashReportingSetting() {
  bool wanted = enableCrashReporting();
  bool active = isCrashReportingActive();
  // Makes repeated calls harmless: the reporter is not started or stopped twice in a row.
  if (wanted == active) return;
  if (!wanted) {
    if (SentryHelper::isAvailable()) {
      SentryHelper::stop();
    } else {
      platform::Console::print("Sentry not available - skipping stop");
    }
    crashReportingActive.store(false);
    return;
  }
  // The active flag stays false on this path, so each further call with the switch on logs these
  // messages again.
  if (!SentryHelper::isAvailable()) {
    LogHelper::log<TalvikUtils>({"⚠️ Crash reporting is enabled but Sentry is not available. To enable crash "
                                 "reporting, please add Sentry to your project:"},
                                LogType::error);
    LogHelper::log<TalvikUtils>({"   • Link the Sentry Native SDK (sentry-native) into your application"},
                                LogType::info);
    LogHelper::log<TalvikUtils>({"   • Or build Talvik with its crash-reporting variant (-DTALVIK_WITH_SENTRY=ON)"},
                                LogType::info);
    LogHelper::log<TalvikUtils>({"   • Documentation: https://docs.sentry.io/platforms/native/"}, LogType::info);
    return;
  }
  SentryHelper::start(Config::SENTRY_DSN());
  // Set after start() returns, so an exception from it would leave the reporter marked inactive.
  crashReportingActive.store(true);
}

}  // namespace talvik
