#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"

namespace ui {

// Draws SVG documents with librsvg. Nothing outside the text is ever loaded:
// documents have no base location, so external images, styles and entities
// are refused.
class SvgRenderer {
public:
  static constexpr std::size_t maxDocumentBytes = 8 * 1024 * 1024;
  // The size browsers give an SVG that states neither size nor view box.
  static constexpr Size defaultSize{300, 150};

  // The document's width and height in CSS pixels, else its view box's, else
  // the default size; nothing when the text is no SVG document.
  static std::optional<Size> intrinsicSize(std::string_view svg);
  // The document drawn to fill `size` points (its intrinsic size when none),
  // `scale` pixels a point; nothing for text that is no SVG, an empty size,
  // or more pixels than Bitmap::maxPixels.
  static std::shared_ptr<Image> render(std::string_view svg, std::optional<Size> size = std::nullopt, double scale = 1,
                                       Image::Provenance provenance = {Image::Provenance::Kind::drawn, {}});
};

}  // namespace ui
