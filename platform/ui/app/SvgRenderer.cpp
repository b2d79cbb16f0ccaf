/*
 * Parses SVG text with librsvg, works out its size and rasterises it through cairo into an Image.
 * Both public calls parse the text afresh. Rendering checks the pixel size first, draws into a
 * premultiplied cairo surface, then copies each pixel into a bitmap as red, green, blue and alpha
 * with the premultiplication undone.
 */
#include "platform/ui/app/SvgRenderer.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace ui {

namespace {

struct HandleRelease {
  void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleRelease>;

Handle load(std::string_view svg) {
  if (svg.empty() || svg.size() > SvgRenderer::maxDocumentBytes) return nullptr;
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), static_cast<gsize>(svg.size()), &error);
  // On failure librsvg returns a null handle, so the result is empty and callers need only test
  // that.
  if (error) g_error_free(error);
  return Handle(handle);
}

std::optional<Size> sizeOf(RsvgHandle* handle) {
  gdouble width = 0, height = 0;
  // Fails when width or height can't be turned into pixels, as with percentages. A document with
  // only a 24 by 24 view box then yields 24 x 24.
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) return Size{width, height};
  gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
  RsvgLength lengthWidth, lengthHeight;
  RsvgRectangle viewBox;
  rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &lengthWidth, &hasHeight, &lengthHeight, &hasViewBox,
                                       &viewBox);
  if (hasViewBox) return Size{viewBox.width, viewBox.height};
  return SvgRenderer::defaultSize;
}

// Undoes premultiplied alpha, rounding to nearest: value 64 at alpha 128 gives (16320 + 64) / 128
// = 128. Alpha 0 has no colour to recover and would divide by zero.
std::uint8_t unpremultiply(std::uint8_t value, std::uint8_t alpha) {
  return alpha == 0 ? 0 : static_cast<std::uint8_t>(std::min(255, (value * 255 + alpha / 2) / alpha));
}

}  // namespace

std::optional<Size> SvgRenderer::intrinsicSize(std::string_view svg) {
  auto handle = load(svg);
  if (!handle) return std::nullopt;
  return sizeOf(handle.get());
}

std::shared_ptr<Image> SvgRenderer::render(std::string_view svg, std::optional<Size> size, double scale,
                                           Image::Provenance provenance) {
  auto handle = load(svg);
  if (!handle) return nullptr;
  const Size points = size ? *size : *sizeOf(handle.get());
  // Written as negated comparisons so that NaN is refused too.
  if (!(scale > 0) || !(points.width > 0) || !(points.height > 0)) return nullptr;
  // Rounds up so a partial pixel isn't cut off: 10.2 points at scale 2 is 20.4, so 21 pixels. The
  // limit is checked on doubles because casting an out-of-range double to int is undefined.
  const double pixelWidth = std::ceil(points.width * scale), pixelHeight = std::ceil(points.height * scale);
  if (pixelWidth > Bitmap::maxPixels || pixelHeight > Bitmap::maxPixels) return nullptr;
  Bitmap bitmap = Bitmap::make(static_cast<int>(pixelWidth), static_cast<int>(pixelHeight));
  if (bitmap.isEmpty()) return nullptr;

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height);
  cairo_t* cairo = cairo_create(surface);
  cairo_scale(cairo, scale, scale);
  RsvgRectangle viewport{0, 0, points.width, points.height};
  GError* error = nullptr;
  const bool drawn = rsvg_handle_render_document(handle.get(), cairo, &viewport, &error);
  if (error) g_error_free(error);
  cairo_destroy(cairo);
  // Cairo requires a flush before the pixels are read directly.
  cairo_surface_flush(surface);
  if (drawn) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < bitmap.height; ++y)
      for (int x = 0; x < bitmap.width; ++x) {
        std::uint32_t argb;
        // Cairo stores each pixel as a native-endian 32-bit word, so shifting the word works on
        // any byte order. Rows are stride bytes apart, which may exceed width * 4.
        std::memcpy(&argb, data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, 4);
        const auto alpha = static_cast<std::uint8_t>(argb >> 24);
        std::uint8_t* pixel = bitmap.pixel(x, y);
        pixel[0] = unpremultiply(static_cast<std::uint8_t>(argb >> 16), alpha);
        pixel[1] = unpremultiply(static_cast<std::uint8_t>(argb >> 8), alpha);
        pixel[2] = unpremultiply(static_cast<std::uint8_t>(argb), alpha);
        pixel[3] = alpha;
      }
  }
  cairo_surface_destroy(surface);
  if (!drawn) return nullptr;
  return Image::fromBitmap(std::move(bitmap), scale, ImageOrientation::up, std::nullopt, std::move(provenance));
}

}  // namespace ui
