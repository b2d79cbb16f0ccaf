/*
 * Keeps a per-thread stack of canvases and composes images onto the top one. begin pushes a canvas
 * measured in pixels, draw and currentImage work on the top entry, and end pops it, so these calls
 * must be made on the same thread and paired. Points become pixels through the scale stored with
 * each canvas.
 */
#include "platform/graphics/ImageContext.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics/Image.hpp"
#include "platform/graphics/Screen.hpp"

namespace ui {

namespace {

struct Context {
  Bitmap canvas;
  double scale = 1;
};

thread_local std::vector<Context> stack;

// Source-over for colours not multiplied by alpha: each side is weighted by its share and the sum
// divided by the resulting alpha. 200 at alpha 128 over an opaque 100 gives (25600 + 12700) / 255
// = 150. A result of alpha 0 has no colour and would divide by zero.
std::uint8_t blend(std::uint8_t source, std::uint8_t destination, unsigned sourceAlpha, unsigned destinationAlpha,
                   unsigned outAlpha) {
  if (outAlpha == 0) return 0;
  const unsigned value = (source * sourceAlpha * 255 + destination * destinationAlpha * (255 - sourceAlpha)) / 255;
  return static_cast<std::uint8_t>(value / outAlpha);
}

}  // namespace

void ImageContext::begin(Size size, bool opaque, double scale) {
  if (scale <= 0) scale = Screen::main().scale();
  Context context;
  context.scale = scale;
  const double width = std::ceil(size.width * scale), height = std::ceil(size.height * scale);
  // Tested while still doubles, since converting an out-of-range value to int is undefined. NaN
  // fails the test too.
  if (width > 0 && height > 0 && width <= Bitmap::maxPixels && height <= Bitmap::maxPixels)
    context.canvas = Bitmap::make(static_cast<int>(width), static_cast<int>(height));
  if (opaque)
    for (std::size_t i = 3; i < context.canvas.rgba.size(); i += 4) context.canvas.rgba[i] = 255;
  // Pushed even with an empty canvas, so that the matching end does not pop an outer context.
  stack.push_back(std::move(context));
}

void ImageContext::end() {
  if (!stack.empty()) stack.pop_back();
}

bool ImageContext::isActive() { return !stack.empty(); }

std::shared_ptr<Image> ImageContext::currentImage() {
  if (stack.empty() || stack.back().canvas.isEmpty()) return nullptr;
  // The context stays on the stack, so drawing can go on and end is still due.
  return Image::fromBitmap(stack.back().canvas, stack.back().scale, ImageOrientation::up, std::nullopt,
                           {Image::Provenance::Kind::drawn, {}});
}

void ImageContext::draw(const Image& image, Rect rect) {
  if (stack.empty() || !image.bitmap()) return;
  Context& context = stack.back();
  Bitmap& canvas = context.canvas;
  // Turned first, so the sampling below counts in upright pixels.
  const Bitmap source = upright(*image.bitmap(), image.orientation());
  if (canvas.isEmpty() || source.isEmpty()) return;
  rect = rect.standardized();
  const double left = rect.minX() * context.scale, top = rect.minY() * context.scale;
  const double width = rect.width() * context.scale, height = rect.height() * context.scale;
  if (width <= 0 || height <= 0) return;
  // Takes in each pixel the rectangle touches, even partly, but none outside the canvas.
  const int x0 = std::max(0, static_cast<int>(std::floor(left)));
  const int y0 = std::max(0, static_cast<int>(std::floor(top)));
  const int x1 = std::min(canvas.width, static_cast<int>(std::ceil(left + width)));
  const int y1 = std::min(canvas.height, static_cast<int>(std::ceil(top + height)));
  for (int y = y0; y < y1; ++y) {
    // Takes the nearest source row at the pixel's centre: two rows drawn over four give 0, 0, 1,
    // 1. The clamp catches edge pixels whose centre lies outside the rectangle.
    const int sy = std::clamp(static_cast<int>((y + 0.5 - top) / height * source.height), 0, source.height - 1);
    for (int x = x0; x < x1; ++x) {
      const int sx = std::clamp(static_cast<int>((x + 0.5 - left) / width * source.width), 0, source.width - 1);
      const std::uint8_t* from = source.pixel(sx, sy);
      std::uint8_t* to = canvas.pixel(x, y);
      const unsigned sa = from[3], da = to[3];
      const unsigned outAlpha = sa + da * (255 - sa) / 255;
      for (int channel = 0; channel < 3; ++channel) to[channel] = blend(from[channel], to[channel], sa, da, outAlpha);
      to[3] = static_cast<std::uint8_t>(outAlpha);
    }
  }
}

}  // namespace ui
