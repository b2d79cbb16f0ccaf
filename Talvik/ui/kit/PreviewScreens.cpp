/*
 * Keeps the process-wide preview factory in a slot, filled with placeholders on first request when
 * nothing was installed. Callers receive shared ownership of the factory.
 */
#include "Talvik/ui/kit/PreviewScreens.hpp"
#include "platform/foundation/Slot.hpp"

namespace talvik {

namespace {
platform::Slot<std::shared_ptr<PreviewScreens>> installed;
}  // namespace

std::shared_ptr<PreviewScreens> PreviewScreens::shared() {
  return installed.getOrMake([] { return std::make_shared<PlaceholderPreviewScreens>(); });
}

void PreviewScreens::setShared(std::shared_ptr<PreviewScreens> screens) { installed.set(std::move(screens)); }

}  // namespace talvik
