#pragma once

#include <string>

#include "platform/ui/app/View.hpp"
#include "platform/ui/controls/Button.hpp"

namespace talvik {

// The asset and spoken label of the button that opens a picture full screen.
inline const std::string fullScreenAsset = "icon_filled_full_screen";
inline const std::string fullScreenLabel = "Open full screen preview";

// Dresses a button that stands over a picture's corner in the framework's image.
void styleCornerButton(ui::Button& button, const std::string& asset, const std::string& label);

enum class PictureCorner { topTrailing, bottomLeading };

// Places the button, 50 points square, in the picture's corner.
void pinToCorner(const ui::View& button, const ui::View& picture, PictureCorner corner);

}  // namespace talvik
