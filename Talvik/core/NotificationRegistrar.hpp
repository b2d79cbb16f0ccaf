#pragma once

#include <string>

#include "Talvik/core/Promise.hpp"

namespace talvik {

// The push-payload secrets the backend answers a device-token registration with,
// as Base64 text.
struct PushEncryptionSecrets {
  std::string encryptionKey;
  std::string encryptionIV;

  friend bool operator==(const PushEncryptionSecrets&, const PushEncryptionSecrets&) = default;
};

// Registers the device's push token with the chat backend; the backend layer
// implements it and installs it with TalvikUtils::setNotificationRegistrar.
class NotificationRegistrar {
public:
  virtual ~NotificationRegistrar() = default;
  virtual Promise<PushEncryptionSecrets> registerNotificationService(const std::string& deviceToken) = 0;
};

}  // namespace talvik
