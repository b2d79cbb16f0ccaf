/*
 * Gives a button its image and spoken label, and separately fixes it to one of two corners of a
 * picture.
 */
#include "Talvik/ui/cells/CornerButton.hpp"

#include "Talvik/ui/kit/FrameworkBundle.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

void styleCornerButton(ui::Button& button, const std::string& asset, const std::string& label) {
  button.setBackgroundImage(frameworkImage(asset));
  button.setAccessibilityLabel(label);
}

void pinToCorner(const ui::View& button, const ui::View& picture, PictureCorner corner) {
  const bool top = corner == PictureCorner::topTrailing;
  // Button and picture must already be in one view tree, or the constraints between them cannot be
  // activated. The height follows the width, so the 50 sets both.
  ui::LayoutConstraint::activate({
      top ? button.topAnchor().equalTo(picture.topAnchor()) : button.bottomAnchor().equalTo(picture.bottomAnchor()),
      top ? button.trailingAnchor().equalTo(picture.trailingAnchor())
          : button.leadingAnchor().equalTo(picture.leadingAnchor()),
      button.widthAnchor().equalToConstant(50),
      button.heightAnchor().equalTo(button.widthAnchor()),
  });
}

}  // namespace talvik
