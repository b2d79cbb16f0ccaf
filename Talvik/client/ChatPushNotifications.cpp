/*
 * Turns push payloads that arrive while the chat is hidden into local notifications, and refreshes
 * the conversation when one is opened. A received payload passes the display and source checks, is
 * decoded into a model, and has its title and then its body decrypted with the key and IV read
 * from the keychain. A failure at any of these steps ends the work with no notification shown.
 */
#include "Talvik/client/ChatPushNotifications.hpp"

#include <cstdio>

#include "Talvik/client/SessionState.hpp"
#include "Talvik/core/KeychainService.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/Utils.hpp"
#include "Talvik/model/conversation/TalvikNotificationModel.hpp"
#include "platform/coding/Decoder.hpp"
#include "platform/foundation/Console.hpp"

namespace talvik {

namespace {

void logDefault(const std::string& line) { LogHelper::log<ChatPushNotifications>({line}, LogType::default_); }

}  // namespace

bool ChatPushNotifications::isTalvikNotification(const Payload& userInfo) {
  if (!userInfo.is_object()) return false;
  auto source = userInfo.find("notification_source");
  // The type is tested before get, which throws on a value that is not a string.
  return source != userInfo.end() && source->is_string() && source->get<std::string>() == "TALVIK";
}

std::string ChatPushNotifications::deviceTokenText(const std::vector<std::uint8_t>& token) {
  std::string text;
  text.reserve(token.size() * 2);
  for (auto byte : token) {
    // Two digits and the terminating null. Leading zeros are kept, so the bytes 10 and 255 give
    // "0aff".
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02hhx", byte);
    text += digits;
  }
  return text;
}

void ChatPushNotifications::received(const Payload& userInfo) const {
  if (state_->isChatDisplayed.value() || !isTalvikNotification(userInfo)) return;
  logDefault("Talvik notification received: " + userInfo.dump());
  std::optional<TalvikNotificationModel> model;
  try {
    model = platform::coding::Decoder(userInfo).decode<TalvikNotificationModel>();
  } catch (const std::exception&) {
    return;
  }
  logDefault("chatId: " + model->chatId);
  auto key = KeychainService(std::string(KeychainService::encryptionKeyKey)).read();
  auto iv = KeychainService(std::string(KeychainService::encryptionIVKey)).read();
  if (!key || !iv) return;
  Utils::decrypt(model->chatId, *key, *iv).whenFulfilled(promisesQueue(), [](const std::string& chatId) {
    logDefault("decrtyptedChatId: " + chatId);
  });
  // Copied out because the model is gone by the time the callbacks run; the key and IV are
  // captured by value for the same reason.
  auto body = model->body;
  Utils::decrypt(model->title, *key, *iv)
      .whenFulfilled(promisesQueue(), [body, key = *key, iv = *iv](const std::string& title) {
        logDefault("decrtyptedTitle: " + title);
        // Nested in the title's callback, so the notification is scheduled only once both texts
        // are decrypted.
        Utils::decrypt(body, key, iv).whenFulfilled(promisesQueue(), [title](const std::string& text) {
          logDefault("decrtyptedBody: " + text);
          Utils::scheduleLocalNotification(title, text);
        });
      });
}

void ChatPushNotifications::opened(const Payload& userInfo) const {
  platform::Console::print("userNotificationCenter:didReceive " + userInfo.dump());
  if (state_->connectionState.value() != ChatConnectionState::connected) return;
  // Outside a started hand-over, opening a notification fetches nothing.
  if (state_->handoverState.value().state != HandoverState::started) return;
  if (auto client = client_.lock()) client->fetchLatestMessages();
}

}  // namespace talvik
