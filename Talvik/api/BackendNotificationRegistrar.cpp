/*
 * Turns the backend's answer to a push token registration into the key and IV pair that the
 * registrar interface promises.
 */
#include "Talvik/api/BackendNotificationRegistrar.hpp"

#include "Talvik/api/ChatAPI.hpp"

namespace talvik {

Promise<PushEncryptionSecrets> BackendNotificationRegistrar::registerNotificationService(
    const std::string& deviceToken) {
  Promise<PushEncryptionSecrets> result;
  // Both outcomes are forwarded; without either handler the caller's promise could stay pending.
  ChatAPI::registerNotificationService(deviceToken)
      .whenFulfilled(promisesQueue(),
                     [result](const NotificatonServicesResponse& answer) {
                       result.fulfill(PushEncryptionSecrets{answer.encryptionKey, answer.encryptionIV});
                     })
      .whenRejected(promisesQueue(), [result](const Error& error) { result.reject(error); });
  return result;
}

}  // namespace talvik
