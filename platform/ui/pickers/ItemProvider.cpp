/*
 * Builds providers whose loading outcome is fixed when they are made, and delivers it on the
 * global queue. The factories set the image, the error and the loadsImage_ flag, and loadImage()
 * works out the result from these.
 */
#include "platform/ui/pickers/ItemProvider.hpp"

#include "platform/dispatch/Queue.hpp"

namespace ui {

std::shared_ptr<ItemProvider> ItemProvider::withImage(std::shared_ptr<Image> image,
                                                      std::optional<std::string> suggestedName) {
  auto provider = std::make_shared<ItemProvider>();
  provider->image_ = std::move(image);
  provider->suggestedName_ = std::move(suggestedName);
  provider->loadsImage_ = true;
  return provider;
}

std::shared_ptr<ItemProvider> ItemProvider::failing(Error error, std::optional<std::string> suggestedName) {
  auto provider = std::make_shared<ItemProvider>();
  provider->error_ = std::move(error);
  provider->suggestedName_ = std::move(suggestedName);
  // Set although loading will fail: canLoadImage() answers true and the error appears only on
  // loading.
  provider->loadsImage_ = true;
  return provider;
}

std::shared_ptr<ItemProvider> ItemProvider::withoutImage(std::optional<std::string> suggestedName) {
  auto provider = std::make_shared<ItemProvider>();
  provider->suggestedName_ = std::move(suggestedName);
  return provider;
}

void ItemProvider::loadImage(Completion completion) const {
  if (!completion) return;
  std::optional<Error> error = error_;
  // A provider that is no image reports this error in place of a stored one.
  if (!loadsImage_) error = Error{"ItemProviderErrorDomain", -1000, "The item cannot be loaded as an image"};
  auto image = error ? nullptr : image_;
  // The block holds its own copies, so it does not need the provider to outlive the call.
  platform::dispatch::Queue::global()->async(
      [completion = std::move(completion), image, error] { completion(image, error); });
}

}  // namespace ui
