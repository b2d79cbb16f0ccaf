#pragma once

#include <memory>

#include "Talvik/core/Loggable.hpp"
#include "Talvik/core/NotificationRegistrar.hpp"
#include "Talvik/core/Promise.hpp"
#include "platform/foundation/URL.hpp"

namespace talvik {

enum class VideoPlatform { youtube, vimeo, mp4, other };

// Ties the library to its host and device: the push-token registration, video
// link classification and the crash-reporter switch. Its flags are safe to
// read and write from any thread.
class TalvikUtils : public LoggableDefaults {
public:
  static bool isAPNSTokenUploaded();
  static void setIsAPNSTokenUploaded(bool uploaded);
  static bool isCrashReportingActive();

  // Registers the stored "APNS_TOKEN" once and keeps the key and vector the
  // backend answers with. Counts as uploaded only when both were saved.
  static Promise<> uploadAPNSTokenIfNeeded();
  static void setNotificationRegistrar(std::shared_ptr<NotificationRegistrar> registrar);

  static VideoPlatform videoPlatform(const platform::URL& url);

  // The host's crash-reporting switch (the client's enableCrashReporting
  // stores here); false until set.
  static bool enableCrashReporting();
  static void setEnableCrashReporting(bool enabled);
  // Starts or stops the reporter to match the switch.
  static void applyCrashReportingSetting();
};

}  // namespace talvik
