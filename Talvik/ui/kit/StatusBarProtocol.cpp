/*
 * Builds the label that banners share for their text, with a line count of 0 lifting the limit and
 * mask translation off so that no automatic constraints conflict.
 */
#include "Talvik/ui/kit/StatusBarProtocol.hpp"

namespace talvik {

std::shared_ptr<ui::Label> StatusBarProtocol::makeInfoLabel(const std::string& text, std::optional<ui::Color> color) {
  auto label = ui::Label::make();
  label->setTextColor(color);
  label->setNumberOfLines(0);
  label->setFont(ui::Font::preferred(ui::TextStyle::subheadline));
  label->setText(text);
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  return label;
}

}  // namespace talvik
