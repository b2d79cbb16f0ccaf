/*
 * Builds colours from fixed components or a pattern name, and compares and prints them. A
 * non-empty pattern name is what marks a pattern colour, so getRed, the comparison and the
 * description branch on it before they touch the components.
 */
#include "platform/graphics/Color.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

namespace {

// Half of one 8-bit step, about 0.00196, so neighbouring byte values such as 59/255 and 60/255
// stay distinct.
constexpr double tolerance = 0.5 / 255.0;

constexpr Color from255(int red, int green, int blue) {
  return Color::rgba(red / 255.0, green / 255.0, blue / 255.0, 1);
}

}  // namespace

// The fixed values of the named colours (the light appearance of the platform's palette).
Color Color::black() { return rgba(0, 0, 0, 1); }
Color Color::white() { return rgba(1, 1, 1, 1); }
Color Color::clear() { return rgba(0, 0, 0, 0); }
Color Color::gray() { return rgba(0.5, 0.5, 0.5, 1); }
Color Color::darkGray() { return rgba(1.0 / 3, 1.0 / 3, 1.0 / 3, 1); }
Color Color::lightGray() { return rgba(2.0 / 3, 2.0 / 3, 2.0 / 3, 1); }
Color Color::systemRed() { return from255(255, 59, 48); }
Color Color::systemBlue() { return from255(0, 122, 255); }
Color Color::systemGreen() { return from255(52, 199, 89); }
Color Color::systemGray() { return from255(142, 142, 147); }
Color Color::systemGray3() { return from255(199, 199, 204); }
Color Color::systemGray6() { return from255(242, 242, 247); }

Color Color::pattern(std::string name) {
  Color color;
  color.alpha_ = 1;
  // An empty name would make isPattern() false and turn this into plain opaque black, so a default
  // name fills in.
  color.patternName_ = name.empty() ? "pattern" : std::move(name);
  return color;
}

Color Color::withAlpha(double alpha) const {
  Color copy = *this;
  copy.alpha_ = std::clamp(alpha, 0.0, 1.0);
  return copy;
}

bool Color::getRed(double& red, double& green, double& blue, double& alpha) const {
  if (isPattern()) return false;
  red = red_;
  green = green_;
  blue = blue_;
  alpha = alpha_;
  return true;
}

bool Color::operator==(const Color& other) const {
  // A pattern never equals a plain colour, because one name is empty and the other is not; alpha
  // must match exactly here.
  if (isPattern() || other.isPattern()) return patternName_ == other.patternName_ && alpha_ == other.alpha_;
  auto near = [](double l, double r) { return std::fabs(l - r) < tolerance; };
  return near(red_, other.red_) && near(green_, other.green_) && near(blue_, other.blue_) && near(alpha_, other.alpha_);
}

std::string Color::description() const {
  if (isPattern()) return "pattern(" + patternName_ + ")";
  char text[96];
  // Four significant digits: systemRed prints as rgba(1, 0.2314, 0.1882, 1).
  std::snprintf(text, sizeof text, "rgba(%.4g, %.4g, %.4g, %.4g)", red_, green_, blue_, alpha_);
  return text;
}

}  // namespace ui
