#pragma once

#include <vector>

#include "platform/graphics/Color.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

// A clear view that draws a dashed, rounded border along its bounds.
class DashedBorderView : public ui::View {
public:
  explicit DashedBorderView(ui::Rect frame = {});
  std::string typeName() const override { return "DashedBorderView"; }

  ui::Color dashColor = ui::Color::systemBlue();
  double lineWidth = 1;
  // Drawn length, then gap, in points.
  std::vector<double> dashPattern{6, 3};

protected:
  void draw(ui::Rect rect) override;
};

}  // namespace talvik
