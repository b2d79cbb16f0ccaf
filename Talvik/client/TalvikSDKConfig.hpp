#pragma once

#include "Talvik/client/AuthTokenCallback.hpp"

namespace talvik {

// The host's options for the client.
struct TalvikSDKConfig {
  // Form options; none yet.
  struct FormConfig {
    friend bool operator==(const FormConfig&, const FormConfig&) = default;
  };

  bool allowCameraAccess = true;
  bool allowPhotoLibraryAccess = true;
  FormConfig form{};

  // Registers the form options, then this value, in the locator (the screens
  // resolve them from there).
  TalvikSDKConfig();

  // Not stored in the value: every TalvikSDKConfig reads and writes the one
  // process-wide slot in which start() keeps the host's callback.
  static AuthTokenCallback getAuthToken();
  static void setGetAuthToken(AuthTokenCallback callback);

  friend bool operator==(const TalvikSDKConfig&, const TalvikSDKConfig&) = default;
};

}  // namespace talvik
