#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Talvik/api/HTTPClientProtocol.hpp"
#include "Talvik/core/Error.hpp"

namespace ui {
class Image;
}

namespace talvik {

// Turns fetched image bytes into an image; another one can be installed
// with ChatAPI::setImageDecoding.
class ImageDecoding {
public:
  virtual ~ImageDecoding() = default;
  // Nothing when the bytes are not a bitmap image.
  virtual std::shared_ptr<ui::Image> bitmapImage(const Data& data) = 0;
};

// The toolkit's own decoding: PNG, JPEG (upright by its Exif orientation)
// and the first frame of a GIF.
class BitmapImageDecoding final : public ImageDecoding {
public:
  std::shared_ptr<ui::Image> bitmapImage(const Data& data) override;
};

// Renders an SVG document to an image, on the main thread. The message cells
// provide it and install it with ChatAPI::setSVGRenderer.
class SVGRenderer {
public:
  // Exactly one of the two is set.
  using Completion = std::function<void(std::shared_ptr<ui::Image> image, std::optional<Error> error)>;

  virtual ~SVGRenderer() = default;
  virtual void renderSVG(const std::string& svg, Completion completion) = 0;
};

}  // namespace talvik
