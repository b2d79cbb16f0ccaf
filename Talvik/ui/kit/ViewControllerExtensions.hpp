#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/controls/BarButtonItem.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

// Whether the controller is shown modally: presented itself, the root of a
// presented navigation controller, or being presented.
bool isModal(const ui::ViewController& controller);

// What addBarButtonItem builds: a custom button from a title or an image, else
// a system item, else the custom view, else a "." item.
struct BarButtonItemOptions {
  std::optional<std::string> title{};
  std::shared_ptr<ui::Image> image{};
  std::optional<ui::BarButtonSystemItem> systemItem{};
  std::shared_ptr<ui::View> customView{};
  bool isRight = false;
  std::optional<ui::Color> tintColor{};
  // Without one the item does nothing when pressed; never attached to a custom view.
  std::function<void()> action{};
};

// Appends the item to the navigation item's right (or left) items, without animation.
std::shared_ptr<ui::BarButtonItem> addBarButtonItem(ui::ViewController& controller, BarButtonItemOptions options);

}  // namespace talvik
