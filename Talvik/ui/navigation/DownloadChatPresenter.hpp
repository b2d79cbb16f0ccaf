#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "Talvik/core/Promise.hpp"
#include "Talvik/model/conversation/DownloadFormat.hpp"
#include "Talvik/ui/navigation/DownloadChatView.hpp"

namespace talvik {

// Downloads the conversation's transcript into the caches directory (one file
// per format, each download replacing the last) and tells its screen what to
// show.
class DownloadChatPresenter {
public:
  static constexpr const char* fileName = "downloaded_chat";

  DownloadChatPresenter(std::weak_ptr<DownloadChatView> view, DownloadFormat format);

  DownloadFormat format() const { return format_; }
  // The transcript file of the format; nothing when there is no caches directory.
  std::optional<std::filesystem::path> fileURL() const;

  // The file, once it is in place; a failure has shown the alert. The file
  // of an earlier download stays as it was when a new one fails.
  Promise<std::filesystem::path> downloadChat();
  void shareFile();

private:
  std::weak_ptr<DownloadChatView> view_;
  DownloadFormat format_;
};

}  // namespace talvik
