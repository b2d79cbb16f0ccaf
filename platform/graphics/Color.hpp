#pragma once

#include <string>

namespace ui {

// An sRGB colour with components from 0 to 1. A pattern colour paints with an
// image and has no components to give.
class Color {
public:
  constexpr Color() = default;
  static constexpr Color rgba(double red, double green, double blue, double alpha = 1) {
    return Color(red, green, blue, alpha);
  }
  static Color white(double white, double alpha = 1) { return rgba(white, white, white, alpha); }
  static Color pattern(std::string name);

  static Color black();
  static Color white();
  static Color clear();
  static Color gray();
  static Color darkGray();
  static Color lightGray();
  static Color systemRed();
  static Color systemBlue();
  static Color systemGreen();
  static Color systemGray();
  static Color systemGray3();
  static Color systemGray6();

  Color withAlpha(double alpha) const;
  // Writes the components and answers true; a pattern colour answers false and
  // leaves the arguments untouched.
  bool getRed(double& red, double& green, double& blue, double& alpha) const;

  double red() const { return red_; }
  double green() const { return green_; }
  double blue() const { return blue_; }
  double alpha() const { return alpha_; }
  bool isPattern() const { return !patternName_.empty(); }
  const std::string& patternName() const { return patternName_; }

  // Equal when every component differs by less than half an 8-bit step, so
  // colours parsed from hex text compare equal to the same literal values.
  bool operator==(const Color& other) const;
  std::string description() const;

private:
  constexpr Color(double red, double green, double blue, double alpha)
      : red_(red), green_(green), blue_(blue), alpha_(alpha) {}
  double red_ = 0, green_ = 0, blue_ = 0, alpha_ = 0;
  std::string patternName_;
};

}  // namespace ui
