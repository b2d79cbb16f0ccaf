/*
 * Strokes a dashed rounded border in draw(), taking the path's corner radius from the layer.
 */
#include "Talvik/ui/kit/DashedBorderView.hpp"

#include "platform/ui/app/GraphicsContext.hpp"

namespace talvik {

DashedBorderView::DashedBorderView(ui::Rect frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::clear());
  layer()->setCornerRadius(12);
  setClipsToBounds(true);
}

void DashedBorderView::draw(ui::Rect rect) {
  ui::View::draw(rect);
  auto* context = ui::GraphicsContext::current();
  if (!context) return;
  context->setStrokeColor(dashColor);
  context->setLineWidth(lineWidth);
  context->setLineDash(0, dashPattern);
  // A stroke is centred on its path, so half of lineWidth lies inside rect: 0.5 points at the
  // default 1.
  context->addPath(ui::Path::roundedRect(rect, layer()->cornerRadius()));
  context->strokePath();
}

}  // namespace talvik
