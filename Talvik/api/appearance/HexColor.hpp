#pragma once

#include <optional>
#include <string>

#include "platform/graphics/Color.hpp"

namespace talvik {

// A colour from hexadecimal text, the "#" optional: after trimming everything
// that is not a letter or digit from both ends, 8 characters read AARRGGBB
// (alpha first), 6 RRGGBB, 3 RGB (each digit × 17); any other length gives
// opaque black. Digits are read up to the first character that is not one;
// none reads 0. An absent text gives no colour.
std::optional<ui::Color> colorFromHexString(const std::optional<std::string>& hexString);

// The relative luminance of WCAG 2.0: 0 for black, 1 for white.
double relativeLuminance(const ui::Color& color);

// The red, green and blue components (0 to 255) of the two colours lie at
// most `threshold` apart; alpha plays no part.
bool isSimilar(const ui::Color& color, const ui::Color& other, double threshold);

}  // namespace talvik
