/*
 * Builds a transparent, unselectable row at least 20 points high, and sends each warning to the
 * console and then to Sentry as a breadcrumb; neither function keeps state.
 */
#include "Talvik/ui/chat/SafeTableViewDiffableDataSource.hpp"

#include "Talvik/core/SentryHelper.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

std::shared_ptr<ui::TableViewCell> SafeTableFallback::makeFallbackCell(const std::optional<std::string>&) {
  auto cell = ui::TableViewCell::make();
  cell->setBackgroundColor(ui::Color::clear());
  cell->contentView()->setBackgroundColor(ui::Color::clear());
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
  // The cell has no content to give it a height, so this constraint supplies the minimum.
  ui::LayoutConstraint::activate({cell->contentView()->heightAnchor().greaterThanOrEqualToConstant(20)});
  return cell;
}

void SafeTableFallback::warn(const std::string& line, const std::string& breadcrumb) {
  platform::Console::print(line);
  SentryHelper::addBreadcrumb(breadcrumb);
}

}  // namespace talvik
