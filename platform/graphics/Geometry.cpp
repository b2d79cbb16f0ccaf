/*
 * Computes rectangle edges, overlaps and insets, and composes and applies affine transforms.
 * Rectangles may carry negative sizes, so the operations work from the computed edges rather than
 * from the raw origin and size. The null rectangle travels through them as a value and is tested
 * for, since its infinite origin would spoil the arithmetic.
 */
#include "platform/graphics/Geometry.hpp"

#include <algorithm>

namespace ui {

Rect Rect::null() {
  constexpr double inf = std::numeric_limits<double>::infinity();
  return {{inf, inf}, {0, 0}};
}

bool Rect::isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }

bool Rect::isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

// A width of -4 at x = 10 spans 6 to 10, so either end may be the smaller.
double Rect::minX() const { return std::min(origin.x, origin.x + size.width); }
double Rect::minY() const { return std::min(origin.y, origin.y + size.height); }
double Rect::maxX() const { return std::max(origin.x, origin.x + size.width); }
double Rect::maxY() const { return std::max(origin.y, origin.y + size.height); }

Rect Rect::standardized() const {
  if (isNull()) return *this;
  return {{minX(), minY()}, {width(), height()}};
}

Rect Rect::intersection(const Rect& other) const {
  if (isNull() || other.isNull()) return null();
  double left = std::max(minX(), other.minX());
  double top = std::max(minY(), other.minY());
  double right = std::min(maxX(), other.maxX());
  double bottom = std::min(maxY(), other.maxY());
  // Rectangles that only touch share an empty edge; apart they share nothing.
  if (right < left || bottom < top) return null();
  return {{left, top}, {right - left, bottom - top}};
}

bool Rect::contains(const Point& point) const {
  // The far edges are excluded, so a point on the border between two adjoining rectangles belongs
  // to just one of them.
  return !isNull() && point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY();
}

Rect Rect::insetBy(double dx, double dy) const {
  Rect r = standardized();
  if (r.isNull()) return r;
  r.origin.x += dx;
  r.origin.y += dy;
  r.size.width -= 2 * dx;
  r.size.height -= 2 * dy;
  // A width of 10 inset by 5 leaves an empty rectangle; inset by 6 it would be -2, which gives
  // null.
  if (r.size.width < 0 || r.size.height < 0) return null();
  return r;
}

AffineTransform AffineTransform::rotation(double radians) {
  double cosine = std::cos(radians);
  double sine = std::sin(radians);
  return {cosine, sine, -sine, cosine, 0, 0};
}

// The order matters: translation(10, 0) followed by scale(2, 2) moves by 20, the reverse by 10.
AffineTransform AffineTransform::concatenating(const AffineTransform& n) const {
  return {a * n.a + b * n.c, a * n.b + b * n.d,          c * n.a + d * n.c,
          c * n.b + d * n.d, tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
}

Point AffineTransform::apply(const Point& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

bool AffineTransform::isApproximately(const AffineTransform& o, double tolerance) const {
  auto near = [tolerance](double l, double r) { return std::fabs(l - r) <= tolerance; };
  return near(a, o.a) && near(b, o.b) && near(c, o.c) && near(d, o.d) && near(tx, o.tx) && near(ty, o.ty);
}

}  // namespace ui
