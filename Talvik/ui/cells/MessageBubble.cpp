#include "Talvik/ui/cells/MessageBubble.hpp"

#include "platform/graphics/Font.hpp"

namespace talvik {

std::shared_ptr<ui::View> makeMessageBubble(std::optional<ui::Color> background) {
  auto bubble = ui::View::make();
  bubble->setBackgroundColor(background);
  bubble->layer()->setCornerRadius(18);
  bubble->setTag(2);
  return bubble;
}

std::shared_ptr<ui::Label> makeMessageLabel() {
  auto label = ui::Label::make();
  label->setFont(ui::Font::system(16));
  label->setNumberOfLines(0);
  label->setTextAlignment(ui::TextAlignment::left);
  label->setContentCompressionResistancePriority(1000, ui::LayoutAxis::vertical);
  return label;
}

}  // namespace talvik
