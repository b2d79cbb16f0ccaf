#pragma once

#include <cstdint>
#include <optional>

namespace talvik {

// The side length class of the images of a message's carousel.
enum class ImageCarouselSize { small, medium, large };

// From the wire message's "image_carousel_size": exactly 600 is small, exactly
// 1000 large, anything else (800 included) and no value medium.
constexpr ImageCarouselSize imageCarouselSizeForWidth(std::optional<std::int64_t> width) {
  if (width == 600) return ImageCarouselSize::small;
  if (width == 1000) return ImageCarouselSize::large;
  return ImageCarouselSize::medium;
}

}  // namespace talvik
