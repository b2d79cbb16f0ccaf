/*
 * Puts a button on the right of a screen's navigation bar that dismisses that screen.
 */
#include "Talvik/ui/navigation/PreviewCloseButton.hpp"

#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/screens/NavigationItem.hpp"

namespace talvik {

std::shared_ptr<ui::BarButtonItem> addPreviewCloseButton(ui::ViewController& screen) {
  // The screen owns its navigation item, which holds the button and this action, so a strong
  // capture would form a cycle and keep the screen alive.
  auto close = ui::Action::make([weakScreen = ui::Weak<ui::ViewController>(&screen)](ui::Action&) {
    if (auto shown = weakScreen.lock()) shown->dismiss(true);
  });
  auto item = ui::BarButtonItem::withPrimaryAction(close);
  item->setTitle(localizedText(LocalizationKey::cancelButton));
  item->setImage(ui::Image::systemSymbol("xmark"));
  screen.navigationItem()->setRightBarButtonItem(item);
  return item;
}

}  // namespace talvik
