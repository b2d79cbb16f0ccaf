/*
 * Tells whether a controller is shown modally, and adds bar button items built from a set of
 * options. For an item, makeItem picks one kind by a fixed precedence, and addBarButtonItem then
 * tints it and writes the extended list back to the navigation item.
 */
#include "Talvik/ui/kit/ViewControllerExtensions.hpp"

#include "Talvik/ui/kit/ControlActions.hpp"
#include "platform/ui/controls/Button.hpp"
#include "platform/ui/screens/NavigationController.hpp"
#include "platform/ui/screens/NavigationItem.hpp"

namespace talvik {

namespace {

std::shared_ptr<ui::BarButtonItem> customButtonItem(const BarButtonItemOptions& options) {
  auto button = ui::Button::make(ui::ButtonType::custom);
  if (options.title) {
    button->setTitleColor(options.tintColor);
    button->setTitle(options.title);
  } else {
    button->setTintColor(options.tintColor);
    button->setImage(options.image);
  }
  button->sizeToFit();
  // The action is copied into the closure because the options are only a reference here and are
  // gone by the time of a tap.
  addHandler(*button, ui::ControlEvents::touchUpInside, [action = options.action](ui::Control&) {
    if (action) action();
  });
  return ui::BarButtonItem::withCustomView(button);
}

std::shared_ptr<ui::Action> runAction(const std::function<void()>& action) {
  return ui::Action::make([action](ui::Action&) {
    if (action) action();
  });
}

std::shared_ptr<ui::BarButtonItem> makeItem(const BarButtonItemOptions& options) {
  // The first match wins: with a title, an image and a system item all set, the button shows the
  // title and the other two are ignored.
  if (options.title || options.image) return customButtonItem(options);
  if (options.systemItem) return ui::BarButtonItem::withSystemItem(*options.systemItem, runAction(options.action));
  if (options.customView) return ui::BarButtonItem::withCustomView(options.customView);
  auto item = ui::BarButtonItem::withPrimaryAction(runAction(options.action));
  item->setTitle(".");
  return item;
}

}  // namespace

bool isModal(const ui::ViewController& controller) {
  if (controller.presentingViewController()) return true;
  if (auto navigation = controller.navigationController()) {
    auto presenter = navigation->presentingViewController();
    // The presenter must be showing this very navigation controller; one that is showing something
    // else does not count.
    if (presenter && presenter->presentedViewController() == navigation) return true;
  }
  return controller.isBeingPresented();
}

std::shared_ptr<ui::BarButtonItem> addBarButtonItem(ui::ViewController& controller, BarButtonItemOptions options) {
  auto item = makeItem(options);
  if (options.tintColor) item->setTintColor(options.tintColor);
  auto& navigationItem = *controller.navigationItem();
  auto items = options.isRight ? navigationItem.rightBarButtonItems() : navigationItem.leftBarButtonItems();
  // The setter replaces the whole list, so the present items are read first and the new one goes
  // after them.
  items.push_back(item);
  if (options.isRight)
    navigationItem.setRightBarButtonItems(std::move(items), false);
  else
    navigationItem.setLeftBarButtonItems(std::move(items), false);
  return item;
}

}  // namespace talvik
