#pragma once

#include <functional>
#include <mutex>

namespace ui {

// The platform's authorization states, with its raw values.
enum class AuthorizationStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3, limited = 4 };

// Camera and photo-library authorization. No system prompt exists here:
// tests and hosts script the current states and the answers to requests.
// Request completions arrive on a background queue, as the platform's do;
// an answered request changes the stored state.
class PermissionProvider {
public:
  static PermissionProvider& shared();

  AuthorizationStatus cameraStatus() const;
  void setCameraStatus(AuthorizationStatus status);
  // What the user answers to the next camera prompt (refuses by default).
  void setCameraRequestAnswer(bool granted);
  void requestCameraAccess(std::function<void(bool granted)> completion);
  int cameraRequestCount() const;

  AuthorizationStatus photoLibraryStatus() const;
  void setPhotoLibraryStatus(AuthorizationStatus status);
  void setPhotoLibraryRequestAnswer(AuthorizationStatus answer);
  void requestPhotoLibraryAuthorization(std::function<void(AuthorizationStatus)> completion);
  int photoLibraryRequestCount() const;

  // Not determined, refusing answers, no requests counted.
  void reset();

private:
  // One permission: its state, what the next prompt answers, how often it was asked.
  struct Access {
    AuthorizationStatus status = AuthorizationStatus::notDetermined;
    AuthorizationStatus answer = AuthorizationStatus::denied;
    int requests = 0;
  };

  PermissionProvider() = default;
  AuthorizationStatus statusOf(const Access& access) const;
  void set(AuthorizationStatus Access::*field, Access& access, AuthorizationStatus value);
  AuthorizationStatus request(Access& access);
  int requestCount(const Access& access) const;

  mutable std::mutex mutex_;
  Access camera_;
  Access photos_;
};

}  // namespace ui
