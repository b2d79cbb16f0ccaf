#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/app/Error.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/Object.hpp"

namespace ui {

// One picked item of the photo picker, with a scripted outcome: an image,
// a load error, or something that is no image at all.
class ItemProvider : public Object {
public:
  using Completion = std::function<void(std::shared_ptr<Image> image, std::optional<Error> error)>;

  static std::shared_ptr<ItemProvider> withImage(std::shared_ptr<Image> image,
                                                 std::optional<std::string> suggestedName = std::nullopt);
  static std::shared_ptr<ItemProvider> failing(Error error, std::optional<std::string> suggestedName = std::nullopt);
  static std::shared_ptr<ItemProvider> withoutImage(std::optional<std::string> suggestedName = std::nullopt);

  const std::optional<std::string>& suggestedName() const { return suggestedName_; }
  bool canLoadImage() const { return loadsImage_; }
  // Completes on a background queue, as the platform does.
  void loadImage(Completion completion) const;

private:
  std::shared_ptr<Image> image_;
  std::optional<Error> error_;
  std::optional<std::string> suggestedName_;
  bool loadsImage_ = false;
};

}  // namespace ui
