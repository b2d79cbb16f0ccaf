#pragma once

#include <memory>

#include "platform/ui/controls/BarButtonItem.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

// The right-hand "Cancel" button with a cross that full-screen previews show;
// it dismisses the screen (with the navigation controller that presents it).
std::shared_ptr<ui::BarButtonItem> addPreviewCloseButton(ui::ViewController& screen);

}  // namespace talvik
