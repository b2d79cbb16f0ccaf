#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ui {

// Pixels as rows of straight (not premultiplied) RGBA, 8 bits a channel,
// top row first.
struct Bitmap {
  // The most pixels any decoder or drawing context allocates for one picture,
  // so a crafted header cannot make it reserve gigabytes.
  static constexpr std::uint64_t maxPixels = 50'000'000;

  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  static bool isAllowedSize(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= maxPixels && height <= maxPixels && width * height <= maxPixels;
  }
  // Transparent black, or an empty bitmap when the size is not allowed.
  static Bitmap make(int width, int height);

  bool isEmpty() const { return width <= 0 || height <= 0; }
  std::size_t offset(int x, int y) const {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  }
  const std::uint8_t* pixel(int x, int y) const { return rgba.data() + offset(x, y); }
  std::uint8_t* pixel(int x, int y) { return rgba.data() + offset(x, y); }
  bool operator==(const Bitmap&) const = default;
};

inline Bitmap Bitmap::make(int width, int height) {
  if (width < 0 || height < 0 || !isAllowedSize(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
    return {};
  return {width, height,
          std::vector<std::uint8_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)};
}

}  // namespace ui
