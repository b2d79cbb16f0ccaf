#pragma once

#include <functional>
#include <memory>

#include "Talvik/ui/kit/ActionButton.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/StackView.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

// Pieces the secondary screens share.

// "Powered by " and the library's logo, the footer of the settings and
// language screens.
std::shared_ptr<ui::Label> makePoweredByLabel();

// "v" and the library version from the configuration, "0.0.0" without one.
std::shared_ptr<ui::Label> makeVersionLabel();

// A "Close" item with the "chevron.down" symbol on the right of the screen's
// navigation bar; it dismisses the screen, animated.
void installCloseBarButton(ui::ViewController& screen);

// The vertical column the rows of a menu screen stand in.
std::shared_ptr<ui::StackView> makeButtonColumn(double spacing);

// A themed row button of a menu screen with exactly one handler.
std::shared_ptr<ActionButton> makeRowButton(const std::string& title, std::function<void()> onTap);

}  // namespace talvik
