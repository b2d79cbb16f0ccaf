#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/URL.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/controls/ImageView.hpp"

namespace talvik {

// Fetches the image through the backend layer and shows it in the image view
// on the main thread. The view remembers the address it asked for last: a
// result for an earlier address (a reused cell) is dropped. A failure prints
// "Failed to load image at " with the address and the error, and empties the
// view. The view is held weakly throughout.
void loadImage(const platform::URL& from, const std::shared_ptr<ui::ImageView>& into);
// The address the view waits for or shows, if loadImage was used on it.
std::optional<platform::URL> requestedImageURL(const ui::ImageView& view);

// The image redrawn upright; an upright image (or one that cannot be drawn)
// is answered itself.
std::shared_ptr<ui::Image> fixedOrientation(const std::shared_ptr<ui::Image>& image);

}  // namespace talvik
