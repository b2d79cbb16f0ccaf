#pragma once

#include "Talvik/core/NotificationRegistrar.hpp"

namespace talvik {

// Registers the push token with "auth/notification_services".
class BackendNotificationRegistrar final : public NotificationRegistrar {
public:
  Promise<PushEncryptionSecrets> registerNotificationService(const std::string& deviceToken) override;
};

}  // namespace talvik
