/*
 * Builds the avatar and title row for a navigation bar from fresh views and hands it to the item,
 * keeping no state of its own. The title colour is read from the current theme during the call, so
 * a later theme change shows only after another call.
 */
#include "Talvik/ui/kit/NavigationTitleView.hpp"

#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/controls/StackView.hpp"

namespace talvik {

void setTitleView(ui::NavigationItem& item, std::shared_ptr<ui::Image> image, const std::string& title,
                  double imageSize) {
  auto stack = ui::StackView::make();
  stack->setAxis(ui::LayoutAxis::horizontal);
  stack->setSpacing(8);
  stack->setAlignment(ui::StackViewAlignment::center);

  auto label = ui::Label::make();
  label->setText(title);
  label->setFont(ui::Font::preferred(ui::TextStyle::headline));
  label->setTextColor(ThemeManager::shared()->currentTheme()->navBarText());

  auto avatar = std::make_shared<ui::ImageView>(std::move(image));
  avatar->layer()->setCornerRadius(8);
  // The corner radius alone does not cut the image; clipping makes the rounded corners visible.
  avatar->setClipsToBounds(true);
  fixSize(*avatar, imageSize, imageSize);

  stack->addArrangedSubview(avatar);
  stack->addArrangedSubview(label);
  item.setBackButtonTitle(title);
  item.setTitleView(stack);
}

}  // namespace talvik
