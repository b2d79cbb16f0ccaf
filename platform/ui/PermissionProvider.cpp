/*
 * Plays the part of the system's camera and photo permission prompts, with a preset answer in
 * place of the user. A request made while the status is undetermined stores that answer as the new
 * status, and later requests repeat it until the status is set or reset. One mutex guards the
 * state, and completions run on the global queue.
 */
#include "platform/ui/PermissionProvider.hpp"

#include "platform/dispatch/Queue.hpp"

namespace ui {

PermissionProvider& PermissionProvider::shared() {
  static PermissionProvider* provider = new PermissionProvider();  // lives as long as the process
  return *provider;
}

AuthorizationStatus PermissionProvider::cameraStatus() const {
  std::lock_guard lock(mutex_);
  return camera_;
}

void PermissionProvider::setCameraStatus(AuthorizationStatus status) {
  std::lock_guard lock(mutex_);
  camera_ = status;
}

void PermissionProvider::setCameraRequestAnswer(bool granted) {
  std::lock_guard lock(mutex_);
  cameraAnswer_ = granted;
}

void PermissionProvider::requestCameraAccess(std::function<void(bool)> completion) {
  bool granted;
  {
    std::lock_guard lock(mutex_);
    // Counts each call, including those answered from a settled state without asking.
    ++cameraRequests_;
    // Only an undetermined state asks the user; otherwise the state answers.
    if (camera_ == AuthorizationStatus::notDetermined)
      camera_ = cameraAnswer_ ? AuthorizationStatus::authorized : AuthorizationStatus::denied;
    // Taken under the lock and captured by value, so a later status change does not alter what the
    // completion hears.
    granted = camera_ == AuthorizationStatus::authorized;
  }
  if (completion) platform::dispatch::Queue::global()->async([completion = std::move(completion), granted] { completion(granted); });
}

int PermissionProvider::cameraRequestCount() const {
  std::lock_guard lock(mutex_);
  return cameraRequests_;
}

AuthorizationStatus PermissionProvider::photoLibraryStatus() const {
  std::lock_guard lock(mutex_);
  return photos_;
}

void PermissionProvider::setPhotoLibraryStatus(AuthorizationStatus status) {
  std::lock_guard lock(mutex_);
  photos_ = status;
}

void PermissionProvider::setPhotoLibraryRequestAnswer(AuthorizationStatus answer) {
  std::lock_guard lock(mutex_);
  photosAnswer_ = answer;
}

void PermissionProvider::requestPhotoLibraryAuthorization(std::function<void(AuthorizationStatus)> completion) {
  AuthorizationStatus status;
  {
    std::lock_guard lock(mutex_);
    ++photoRequests_;
    // The preset answer is a whole status, not a yes or no. If it is notDetermined, the next
    // request asks again.
    if (photos_ == AuthorizationStatus::notDetermined) photos_ = photosAnswer_;
    status = photos_;
  }
  if (completion) platform::dispatch::Queue::global()->async([completion = std::move(completion), status] { completion(status); });
}

int PermissionProvider::photoLibraryRequestCount() const {
  std::lock_guard lock(mutex_);
  return photoRequests_;
}

void PermissionProvider::reset() {
  std::lock_guard lock(mutex_);
  camera_ = photos_ = AuthorizationStatus::notDetermined;
  // After a reset both kinds of request are refused unless a new answer or status is set first.
  cameraAnswer_ = false;
  photosAnswer_ = AuthorizationStatus::denied;
  cameraRequests_ = photoRequests_ = 0;
}

}  // namespace ui
