#pragma once

#include <string>

namespace ui {

enum class FontWeight { light, regular, medium, semibold, bold };

enum class TextStyle {
  largeTitle,
  title1,
  title2,
  title3,
  headline,
  body,
  callout,
  subheadline,
  footnote,
  caption1,
  caption2
};

// A font described by its point size and weight; every font is the system
// font, as no face is ever rendered.
struct Font {
  double pointSize = 17;
  FontWeight weight = FontWeight::regular;
  bool italic = false;

  static Font system(double size, FontWeight weight = FontWeight::regular) { return {size, weight, false}; }
  static Font boldSystem(double size) { return {size, FontWeight::bold, false}; }
  static Font italicSystem(double size) { return {size, FontWeight::regular, true}; }
  // Dynamic-type styles at their default content size.
  static Font preferred(TextStyle style);
  static double defaultSize(TextStyle style);

  Font withSize(double size) const { return {size, weight, italic}; }
  bool isBold() const { return weight == FontWeight::semibold || weight == FontWeight::bold; }
  // Line height of the metric model: 1.2 times the point size.
  double lineHeight() const { return pointSize * 1.2; }
  bool operator==(const Font&) const = default;
};

}  // namespace ui
