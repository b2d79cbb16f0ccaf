#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Image.hpp"
#include "platform/ui/screens/NavigationItem.hpp"

namespace talvik {

// Puts a square avatar with rounded corners and the title side by side into
// the item's title view (a new stack each call), and makes the title the
// back-button title of screens pushed on top. Main thread.
void setTitleView(ui::NavigationItem& item, std::shared_ptr<ui::Image> image, const std::string& title,
                  double imageSize);

}  // namespace talvik
