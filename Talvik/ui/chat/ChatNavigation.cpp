/*
 * Holds the process-wide navigation layer in one slot: setShared writes it, and shared reads
 * whatever was set last.
 */
#include "Talvik/ui/chat/ChatNavigation.hpp"
#include "platform/foundation/Slot.hpp"

namespace talvik {

namespace {
platform::Slot<std::shared_ptr<ChatNavigation>> installed;
}  // namespace

std::shared_ptr<ChatNavigation> ChatNavigation::shared() { return installed.get(); }

void ChatNavigation::setShared(std::shared_ptr<ChatNavigation> navigation) { installed.set(std::move(navigation)); }

}  // namespace talvik
