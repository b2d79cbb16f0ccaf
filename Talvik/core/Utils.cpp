/*
 * Reads values from property lists, decrypts push fields, opens links and schedules local
 * notifications. The two Config readers go through getValue(), which takes its lists from
 * ResourceBundle and so shares its cache. The installed browser presenter is the only state held
 * here; openURL() looks it up on each in-app call.
 */
#include "Talvik/core/Utils.hpp"

#include "Talvik/core/ResourceBundle.hpp"
#include "platform/crypto/Aes.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/foundation/Utf8.hpp"
#include "platform/system/LocalNotifier.hpp"
#include "platform/system/URLOpener.hpp"
#include "platform/foundation/Slot.hpp"

namespace talvik {

namespace {

// In seconds, and used only when the delay is absent or not positive. A positive delay below it,
// such as 0.05, is passed on unchanged.
constexpr double minimumNotificationDelay = 0.1;

platform::Slot<Utils::InAppBrowserPresenter> inAppPresenter;

}  // namespace

std::optional<platform::plist::Value> Utils::getValue(std::string_view plist, std::string_view key) {
  const auto list = ResourceBundle::propertyList(plist);
  if (!list.exists) return platform::plist::Value(std::string());
  // The value is null for a list that did not parse, and dictionary() is null when the root is
  // another type, such as an array.
  if (!list.value || !list.value->dictionary()) return std::nullopt;
  auto found = list.value->dictionary()->find(std::string(key));
  if (found == list.value->dictionary()->end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> Utils::getConfigString(std::string_view key, std::string_view subKey) {
  auto entry = getValue("Config", key);
  // When Config.plist is missing, getValue() returns an empty string rather than nothing. That has
  // no dictionary, so the caller still gets nullopt.
  if (!entry || !entry->dictionary()) return std::nullopt;
  auto found = entry->dictionary()->find(std::string(subKey));
  if (found == entry->dictionary()->end() || !found->second.string()) return std::nullopt;
  return *found->second.string();
}

std::optional<platform::plist::Value::Dictionary> Utils::getConfigDictionary(std::string_view key,
                                                                             std::string_view subKey) {
  auto entry = getValue("Config", key);
  if (!entry || !entry->dictionary()) return std::nullopt;
  auto found = entry->dictionary()->find(std::string(subKey));
  if (found == entry->dictionary()->end() || !found->second.dictionary()) return std::nullopt;
  return *found->second.dictionary();
}

Promise<std::string> Utils::decrypt(std::string_view cipherText, std::string_view key, std::string_view iv) {
  auto keyBytes = platform::base64Decode(key);
  auto ivBytes = platform::base64Decode(iv);
  auto cipherBytes = platform::base64Decode(cipherText);
  if (!keyBytes || !ivBytes || !cipherBytes) {
    return Promise<std::string>::rejected(CryptoError(CryptoError::Case::invalidInputData));
  }
  auto plain = platform::crypto::aesCbcDecrypt(*keyBytes, *ivBytes, *cipherBytes);
  // A wrong key can produce valid padding by chance, about once in 256 tries for random output.
  // The UTF-8 check then catches output that is not text.
  if (!plain || !platform::isValidUtf8(*plain)) {
    return Promise<std::string>::rejected(CryptoError(CryptoError::Case::decryptionFailed));
  }
  return Promise<std::string>::fulfilled(std::string(plain->begin(), plain->end()));
}

void Utils::openURL(const platform::URL& url, std::optional<bool> inApp) {
  if (!inApp.value_or(false)) {
    platform::URLOpener::shared()->open(url);
    return;
  }
  // Works on a copy of the presenter, so replacing it during the call does not affect the one
  // running.
  if (auto presenter = inAppPresenter.get()) presenter(url);
}

void Utils::openExternalURL(const platform::URL& url) {
  auto opener = platform::URLOpener::shared();
  if (opener->canOpen(url)) opener->open(url);
}

void Utils::setInAppBrowserPresenter(InAppBrowserPresenter presenter) { inAppPresenter.set(std::move(presenter)); }

void Utils::scheduleLocalNotification(const std::string& title, const std::optional<std::string>& body,
                                      const std::optional<nlohmann::json>& userInfo, std::optional<double> delay,
                                      std::function<void()> onSuccess, std::function<void(const Error&)> onFailure) {
  platform::NotificationRequest request;
  // A fresh identifier keeps two notifications with the same text separate.
  request.identifier = platform::UUID::make().uuidString();
  request.title = title;
  request.body = body.value_or("");
  request.userInfo = userInfo.value_or(nlohmann::json::object());
  // A delay of 5 stays 5, while 0, -1 and NaN all become 0.1, since NaN > 0 is false.
  request.interval = delay && *delay > 0 ? *delay : minimumNotificationDelay;
  // The closure owns both callbacks, so they remain valid if the notifier answers after this
  // function has returned.
  platform::LocalNotifier::shared()->add(
      request, [onSuccess = std::move(onSuccess), onFailure = std::move(onFailure)](std::optional<std::string> error) {
        if (!error) {
          // Both callbacks default to empty, and calling an empty std::function throws.
          if (onSuccess) onSuccess();
          return;
        }
        platform::Console::print(*error);
        if (onFailure) onFailure(NotificationError(*error));
      });
}

}  // namespace talvik
