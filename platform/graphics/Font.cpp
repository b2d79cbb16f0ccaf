/*
 * Maps each text style to a point size and weight.
 */
#include "platform/graphics/Font.hpp"

namespace ui {

double Font::defaultSize(TextStyle style) {
  switch (style) {
    case TextStyle::largeTitle: return 34;
    case TextStyle::title1: return 28;
    case TextStyle::title2: return 22;
    case TextStyle::title3: return 20;
    case TextStyle::headline: return 17;
    case TextStyle::body: return 17;
    case TextStyle::callout: return 16;
    case TextStyle::subheadline: return 15;
    case TextStyle::footnote: return 13;
    case TextStyle::caption1: return 12;
    case TextStyle::caption2: return 11;
  }
  // Reached only by a value outside the enum, which gets the body size.
  return 17;
}

Font Font::preferred(TextStyle style) {
  // Headline and body are both 17 points; the semibold weight alone sets them apart.
  FontWeight weight = style == TextStyle::headline ? FontWeight::semibold : FontWeight::regular;
  return {defaultSize(style), weight, false};
}

}  // namespace ui
