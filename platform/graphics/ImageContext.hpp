#pragma once

#include <memory>

#include "platform/graphics/Geometry.hpp"

namespace ui {

class Image;

// Bitmap drawing contexts, kept as a stack per thread: begin one, draw
// images into it, take the picture, end it.
class ImageContext {
public:
  // Scale 0 means the main screen's. A context larger than Bitmap::maxPixels
  // is still pushed, but nothing is drawn into it and it gives no picture.
  static void begin(Size size, bool opaque = false, double scale = 0);
  static void end();
  static bool isActive();
  // The picture drawn so far in the current context, or nothing.
  static std::shared_ptr<Image> currentImage();
  // Draws the picture upright, scaled into `rect` (points of the context).
  // Images without pixels draw nothing.
  static void draw(const Image& image, Rect rect);
};

}  // namespace ui
