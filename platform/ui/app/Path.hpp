#pragma once

#include <vector>

#include "platform/graphics/Geometry.hpp"

namespace ui {

// A path as recorded for shadows and drawing: a rectangle, a rounded
// rectangle, an ellipse or a polyline.
struct Path {
  enum class Kind { rect, roundedRect, ellipse, lines };
  Kind kind = Kind::rect;
  Rect rect;
  double cornerRadius = 0;
  std::vector<Point> points;

  static Path rectangle(Rect rect) { return {Kind::rect, rect, 0, {}}; }
  static Path roundedRect(Rect rect, double cornerRadius) { return {Kind::roundedRect, rect, cornerRadius, {}}; }
  static Path ellipse(Rect rect) { return {Kind::ellipse, rect, 0, {}}; }
  static Path lines(std::vector<Point> points) { return {Kind::lines, {}, 0, std::move(points)}; }
  bool operator==(const Path&) const = default;
};

}  // namespace ui
