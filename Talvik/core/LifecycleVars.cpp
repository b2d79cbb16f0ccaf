/*
 * Holds the process-wide maintenance alert and its dismissed flag, which are independent of each
 * other.
 */
#include "Talvik/core/LifecycleVars.hpp"
#include "platform/foundation/Immortal.hpp"

#include <atomic>

namespace talvik {

namespace {
// Atomic, so threads can read and set it without a lock.
std::atomic<bool> dismissed{false};
}  // namespace

platform::reactive::CurrentValueSubject<std::shared_ptr<const MaintenanceAlert>>& LifecycleVars::maintenanceAlert() {
  // Created on the first call, starting with a null alert; later calls return the same subject.
  static platform::Immortal<platform::reactive::CurrentValueSubject<std::shared_ptr<const MaintenanceAlert>>> subject(
      nullptr);
  return *subject;
}

bool LifecycleVars::maintenanceAlertDismissed() { return dismissed.load(); }
void LifecycleVars::setMaintenanceAlertDismissed(bool value) { dismissed.store(value); }

}  // namespace talvik
