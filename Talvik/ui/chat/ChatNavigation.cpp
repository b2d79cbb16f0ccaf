#include "Talvik/ui/chat/ChatNavigation.hpp"
#include "platform/foundation/Immortal.hpp"

#include <mutex>

namespace talvik {

namespace {
std::mutex mutex;
platform::Immortal<std::shared_ptr<ChatNavigation>> installed;
}  // namespace

std::shared_ptr<ChatNavigation> ChatNavigation::shared() {
  std::lock_guard lock(mutex);
  return *installed;
}

void ChatNavigation::setShared(std::shared_ptr<ChatNavigation> navigation) {
  std::lock_guard lock(mutex);
  *installed = std::move(navigation);
}

}  // namespace talvik
