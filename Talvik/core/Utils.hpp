#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Talvik/core/CaseError.hpp"
#include "Talvik/core/Error.hpp"
#include "Talvik/core/Promise.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/plist/PropertyList.hpp"

namespace talvik {

enum class CryptoErrorCase { invalidInputData, decryptionFailed };

// The library's static helpers: property-list readers, decryption of push
// fields, opening links and scheduling local notifications.
class Utils {
public:
  struct CryptoError : CaseError<CryptoError, CryptoErrorCase> {
    static constexpr const char* caseNames[] = {"invalidInputData", "decryptionFailed"};
    static constexpr Case fallbackCase = Case::decryptionFailed;

    using CaseError::CaseError;
  };

  // The value under `key` in the resource list `plist`; nothing when the key is
  // absent, and an empty string when there is no such list.
  static std::optional<platform::plist::Value> getValue(std::string_view plist, std::string_view key);
  // "Config" → key → subKey, when the entry is a dictionary and the value a string.
  static std::optional<std::string> getConfigString(std::string_view key, std::string_view subKey);
  static std::optional<platform::plist::Value::Dictionary> getConfigDictionary(std::string_view key,
                                                                               std::string_view subKey);

  // AES-CBC with PKCS#7 padding; the three inputs are strict base64. Settled
  // before it returns: invalidInputData for bad base64, decryptionFailed for a
  // wrong key or vector length, bad padding or text that is not UTF-8.
  static Promise<std::string> decrypt(std::string_view cipherText, std::string_view key, std::string_view iv);

  // In the system's handler, or, when `inApp` is true, in the browser view the
  // user interface installs (nothing happens without one). Main thread.
  static void openURL(const platform::URL& url, std::optional<bool> inApp = std::nullopt);
  // Only when the system can open it.
  static void openExternalURL(const platform::URL& url);
  using InAppBrowserPresenter = std::function<void(const platform::URL&)>;
  static void setInAppBrowserPresenter(InAppBrowserPresenter presenter);

  // A delay that is absent or not positive means 0.1 s. A failure is printed
  // and handed to `onFailure`.
  static void scheduleLocalNotification(const std::string& title, const std::optional<std::string>& body = std::nullopt,
                                        const std::optional<nlohmann::json>& userInfo = std::nullopt,
                                        std::optional<double> delay = std::nullopt,
                                        std::function<void()> onSuccess = nullptr,
                                        std::function<void(const Error&)> onFailure = nullptr);
};

// A local notification the system refused.
struct NotificationError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace talvik
