/*
 * Exports the conversation to a file and tells a weakly held screen how it went. Each call to the
 * screen passes through onView, which moves it to the main thread and drops it once the screen is
 * gone, so promise callbacks may settle late. Downloading and sharing both ask fileURL() for the
 * path instead of storing it, and the format it depends on is set at construction.
 */
#include "Talvik/ui/navigation/DownloadChatPresenter.hpp"

#include <system_error>

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "platform/foundation/FileLocations.hpp"
#include "platform/graphics/Bundle.hpp"

namespace talvik {

namespace {

// Runs `step` with the screen on the main thread, if it is still there.
void onView(const std::weak_ptr<DownloadChatView>& view, std::function<void(DownloadChatView&)> step) {
  // The lock is taken inside the task, so a screen released after queueing is skipped, not kept
  // alive.
  runOnMain([view, step = std::move(step)] {
    if (auto shown = view.lock()) step(*shown);
  });
}

}  // namespace

DownloadChatPresenter::DownloadChatPresenter(std::weak_ptr<DownloadChatView> view, DownloadFormat format)
    : view_(std::move(view)), format_(format) {}

std::optional<std::filesystem::path> DownloadChatPresenter::fileURL() const {
  const auto caches = platform::FileLocations::cachesDirectory();
  std::error_code error;
  if (!std::filesystem::is_directory(caches, error)) return std::nullopt;
  // The json format gives downloaded_chat.json in the caches directory, any other format
  // downloaded_chat.html.
  return caches / (std::string(fileName) + (format_ == DownloadFormat::json ? ".json" : ".html"));
}

Promise<std::filesystem::path> DownloadChatPresenter::downloadChat() {
  onView(view_, [](DownloadChatView& view) { view.setLoading(true); });
  const auto destination = fileURL();
  // A missing caches directory becomes a rejected promise, so it takes the same path as a failed
  // export: the alert, then the end of loading.
  auto download = destination ? ChatAPI::exportChat(format_, *destination)
                              : Promise<std::filesystem::path>::rejected(
                                    TalvikSDKError::generic("There is no caches directory to keep the transcript in."));
  download
      .whenFulfilled([view = view_](const std::filesystem::path& file) {
        onView(view, [url = ui::fileURL(file)](DownloadChatView& shown) {
          if (url) shown.showFile(*url);
          shown.showShareButton();
          shown.setLoading(false);
        });
      })
      .whenRejected([view = view_](const Error&) {
        onView(view, [](DownloadChatView& shown) {
          shown.showDownloadFailedAlert();
          shown.setLoading(false);
        });
      });
  return download;
}

void DownloadChatPresenter::shareFile() {
  auto file = fileURL();
  auto url = file ? ui::fileURL(*file) : std::nullopt;
  if (!url) return;
  onView(view_, [url = *url](DownloadChatView& view) { view.share({url}); });
}

}  // namespace talvik
