/*
 * Scripts the camera and photo library permissions: setters fix the current status and the answer
 * a prompt would get, and requests turn one into the other. Both permissions run through the same
 * helpers, each on its own Access record under one shared mutex. Completions run later on the
 * global queue, outside the lock.
 */
#include "platform/ui/pickers/PermissionProvider.hpp"

#include "platform/dispatch/Queue.hpp"

namespace ui {

PermissionProvider& PermissionProvider::shared() {
  static PermissionProvider* provider = new PermissionProvider();  // lives as long as the process
  return *provider;
}

AuthorizationStatus PermissionProvider::statusOf(const Access& access) const {
  std::lock_guard lock(mutex_);
  return access.status;
}

// The member pointer picks which status of the record to write, so one locked helper serves both
// the current status and the scripted answer.
void PermissionProvider::set(AuthorizationStatus Access::*field, Access& access, AuthorizationStatus value) {
  std::lock_guard lock(mutex_);
  access.*field = value;
}

// Only an undetermined state asks the user; otherwise the state answers.
AuthorizationStatus PermissionProvider::request(Access& access) {
  std::lock_guard lock(mutex_);
  ++access.requests;
  // The answer sticks: with answer denied, a first request changes notDetermined to denied, and a
  // second still gives denied even if the answer was set to authorized in between. Both requests
  // are counted.
  if (access.status == AuthorizationStatus::notDetermined) access.status = access.answer;
  return access.status;
}

int PermissionProvider::requestCount(const Access& access) const {
  std::lock_guard lock(mutex_);
  return access.requests;
}

AuthorizationStatus PermissionProvider::cameraStatus() const { return statusOf(camera_); }

void PermissionProvider::setCameraStatus(AuthorizationStatus status) { set(&Access::status, camera_, status); }

void PermissionProvider::setCameraRequestAnswer(bool granted) {
  set(&Access::answer, camera_, granted ? AuthorizationStatus::authorized : AuthorizationStatus::denied);
}

void PermissionProvider::requestCameraAccess(std::function<void(bool)> completion) {
  // The request is made and counted even without a completion. The result is captured now, so
  // later status changes do not alter what the completion hears.
  const bool granted = request(camera_) == AuthorizationStatus::authorized;
  if (completion)
    platform::dispatch::Queue::global()->async([completion = std::move(completion), granted] { completion(granted); });
}

int PermissionProvider::cameraRequestCount() const { return requestCount(camera_); }

AuthorizationStatus PermissionProvider::photoLibraryStatus() const { return statusOf(photos_); }

void PermissionProvider::setPhotoLibraryStatus(AuthorizationStatus status) { set(&Access::status, photos_, status); }

void PermissionProvider::setPhotoLibraryRequestAnswer(AuthorizationStatus answer) {
  set(&Access::answer, photos_, answer);
}

void PermissionProvider::requestPhotoLibraryAuthorization(std::function<void(AuthorizationStatus)> completion) {
  const auto status = request(photos_);
  if (completion)
    platform::dispatch::Queue::global()->async([completion = std::move(completion), status] { completion(status); });
}

int PermissionProvider::photoLibraryRequestCount() const { return requestCount(photos_); }

// Puts status, answer and request count of both permissions back to the Access defaults in one
// locked step; completions already queued keep their result.
void PermissionProvider::reset() {
  std::lock_guard lock(mutex_);
  camera_ = photos_ = Access{};
}

}  // namespace ui
