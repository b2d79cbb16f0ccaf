#pragma once

#include <vector>

#include "platform/foundation/URL.hpp"

namespace talvik {

// What the transcript presenter asks of its screen; always on the main thread.
class DownloadChatView {
public:
  virtual ~DownloadChatView() = default;
  virtual void setLoading(bool loading) = 0;
  // Shows the downloaded file, which the page may read and nothing else.
  virtual void showFile(const platform::URL& fileURL) = 0;
  virtual void showShareButton() = 0;
  virtual void showDownloadFailedAlert() = 0;
  virtual void share(const std::vector<platform::URL>& items) = 0;
};

}  // namespace talvik
