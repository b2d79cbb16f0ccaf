#pragma once

#include <functional>
#include <string>

namespace talvik {

// What kind of build and distribution the host runs in. Each flag is worked
// out once, on first read; the settable ones can be overwritten afterwards,
// and flags derived from others read them at their own first computation.
// Reads and writes are safe from any thread. The values last for the run
// (see platform::RunState).
class EnvironmentKit {
public:
  static bool isSimulator();
  static bool isDebug();
  static bool hasEmbeddedMobileProvision();
  static bool isAppStoreReceiptSandbox();
  static bool isAdHoc();
  static bool isTestflight();
  static bool isAppStore();
  static bool isRelease();
  static bool isRunningInAppExtension();
  static bool isDebuggerAttached();
  static bool isCableConnected();
  // "simulator", "debug", "adhoc", "testflight", "appStore" or "other"; kept once read.
  static std::string environmentName();

  static void setIsSimulator(bool value);
  static void setIsDebug(bool value);
  static void setIsAdHoc(bool value);
  static void setIsTestflight(bool value);
  static void setIsAppStore(bool value);
  static void setIsRelease(bool value);
  static void setHasEmbeddedMobileProvision(bool value);
  static void setIsAppStoreReceiptSandbox(bool value);

  static void executeIfDebuggerAttached(const std::function<void()>& code);
  static void executeIfDebug(const std::function<void()>& code);
  static void executeIfAdhoc(const std::function<void()>& code);
  static void executeIfAppStore(const std::function<void()>& code);
  static void executeIfNotAppStore(const std::function<void()>& code);
  static void executeWithNotAppStore(const std::function<void()>& notAppStore, const std::function<void()>& appStore);
};

}  // namespace talvik
