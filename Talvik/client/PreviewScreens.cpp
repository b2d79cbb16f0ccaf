/*
 * Keeps one process-wide set of preview screens behind a lock, with a placeholder made on first
 * use.
 */
#include "Talvik/client/PreviewScreens.hpp"
#include "platform/foundation/Immortal.hpp"

#include <mutex>

namespace talvik {

namespace {
std::mutex mutex;
platform::Immortal<std::shared_ptr<PreviewScreens>> installed;
}  // namespace

std::shared_ptr<PreviewScreens> PreviewScreens::shared() {
  std::lock_guard lock(mutex);
  // After setShared(nullptr) the next call lands here too, so callers never get null.
  if (!*installed) *installed = std::make_shared<PlaceholderPreviewScreens>();
  return *installed;
}

void PreviewScreens::setShared(std::shared_ptr<PreviewScreens> screens) {
  std::lock_guard lock(mutex);
  *installed = std::move(screens);
}

}  // namespace talvik
