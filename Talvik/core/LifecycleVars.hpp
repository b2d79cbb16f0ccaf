#pragma once

#include <memory>

#include "platform/reactive/Subject.hpp"

namespace talvik {

// The maintenance notice of the remote settings; defined with the settings model.
struct MaintenanceAlert;

// Process-wide lifecycle state shared by the settings service and the screens.
class LifecycleVars {
public:
  // The last maintenance alert of applied settings; empty until one arrives.
  static platform::reactive::CurrentValueSubject<std::shared_ptr<const MaintenanceAlert>>& maintenanceAlert();

  // Set when the maintenance banner is closed, cleared by the client's reset.
  static bool maintenanceAlertDismissed();
  static void setMaintenanceAlertDismissed(bool dismissed);
};

}  // namespace talvik
