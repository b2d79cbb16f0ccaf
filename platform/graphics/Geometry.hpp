#pragma once

#include <cmath>
#include <limits>
#include <optional>

namespace ui {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

// A rectangle with a non-negative size once standardized. The null rectangle
// (the intersection of rectangles that do not meet) differs from an empty one.
struct Rect {
  Point origin;
  Size size;

  static Rect make(double x, double y, double width, double height) { return {{x, y}, {width, height}}; }
  static Rect null();

  bool isNull() const;
  bool isEmpty() const;  // null, or zero width or height
  double minX() const;
  double minY() const;
  double maxX() const;
  double maxY() const;
  double midX() const { return (minX() + maxX()) / 2; }
  double midY() const { return (minY() + maxY()) / 2; }
  double width() const { return std::fabs(size.width); }
  double height() const { return std::fabs(size.height); }
  Rect standardized() const;
  Rect intersection(const Rect& other) const;
  bool intersects(const Rect& other) const { return !intersection(other).isNull(); }
  bool contains(const Point& point) const;
  Rect offsetBy(double dx, double dy) const { return {{origin.x + dx, origin.y + dy}, size}; }
  Rect insetBy(double dx, double dy) const;
  bool operator==(const Rect&) const = default;
};

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

// Leading and trailing follow the writing direction; this toolkit lays out
// left to right only, so leading is left.
struct DirectionalEdgeInsets {
  double top = 0;
  double leading = 0;
  double bottom = 0;
  double trailing = 0;
  bool operator==(const DirectionalEdgeInsets&) const = default;
};

// The 2-D affine matrix [a b 0; c d 0; tx ty 1] applied to row vectors.
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static AffineTransform identity() { return {}; }
  static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static AffineTransform rotation(double radians);

  bool isIdentity() const { return *this == identity(); }
  // This transform followed by `next`.
  AffineTransform concatenating(const AffineTransform& next) const;
  Point apply(const Point& point) const;
  // Equal up to rounding of trigonometric values.
  bool isApproximately(const AffineTransform& other, double tolerance = 1e-9) const;
  bool operator==(const AffineTransform&) const = default;
};

// No intrinsic size along an axis.
inline constexpr double noIntrinsicMetric = -1;

}  // namespace ui
