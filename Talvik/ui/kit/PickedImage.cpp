/*
 * Checks a photo picker's result and hands back the first item's provider, without starting the
 * image load itself.
 */
#include "Talvik/ui/kit/PickedImage.hpp"

namespace talvik {

std::shared_ptr<ui::ItemProvider> pickedImageProvider(ui::PhotoPickerViewController& picker,
                                                      const std::vector<ui::PhotoPickerResult>& results,
                                                      const std::string& who,
                                                      const std::function<void(const std::string&)>& log) {
  log(who + " didFinishPicking called with " + std::to_string(results.size()) + " results");
  // An empty result is how the picker reports that the user cancelled.
  if (results.empty()) {
    log(who + " cancelled - no results");
    picker.dismiss(true);
    return nullptr;
  }
  const auto& provider = results.front().itemProvider;
  if (!provider || !provider->canLoadImage()) {
    log(who + " - Cannot load as UIImage");
    picker.dismiss(true);
    return nullptr;
  }
  log(who + " - Loading image from item provider");
  // On this path the picker is still presented; dismissing it is left to the caller.
  return provider;
}

}  // namespace talvik
