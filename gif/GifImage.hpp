#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gif/GifParseError.hpp"
#include "gif/LevelOfIntegrity.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/ImageSource.hpp"

namespace ui {
class Bundle;
}

namespace gif {

using Bytes = std::vector<std::uint8_t>;

// What an image knows of the GIF it was decoded from. It lives on the image;
// every field is absent until set.
struct GifImageInfo : ui::AttachedState {
  std::shared_ptr<ui::ImageSource> imageSource;  // frames are decoded from it on demand
  std::optional<Bytes> imageData;
  // One entry per display slot of a loop: the GIF frame shown in it.
  std::optional<std::vector<std::int64_t>> displayOrder;
  // Display slots in one loop (not the number of GIF frames).
  std::optional<std::int64_t> imageCount;
  // Display refreshes per slot.
  std::optional<std::int64_t> displayRefreshFactor;
  // Memory of all decoded slots of a loop, in units of 1,000,000 bytes.
  std::optional<std::int64_t> imageSize;
};

// The GIF info of `image`, or null when it has none.
std::shared_ptr<const GifImageInfo> gifImageInfo(const ui::Image& image);
// The GIF info of `image`, attached on first use.
GifImageInfo& attachedGifImageInfo(ui::Image& image);

// An image made from GIF bytes, or the error that stopped it.
struct GifImageResult {
  std::shared_ptr<ui::Image> image;
  std::optional<GifParseError> error;
};

// Reads the frame timing of the GIF onto `image`: its source and bytes, the
// display order for the level of integrity and the memory estimate. Bytes that
// make no image source set nothing and are no error. An error in the frame
// metadata comes after the source and bytes are set.
std::optional<GifParseError> setGifFromData(ui::Image& image, const Bytes& data, float levelOfIntegrity);
// An empty image carrying the GIF's timing.
GifImageResult imageWithGifData(const Bytes& data, float levelOfIntegrity);
// The GIF, else the still picture of the same bytes, else nothing.
std::shared_ptr<ui::Image> imageWithImageData(const Bytes& data, float levelOfIntegrity);

// Reads the GIF resource `name` ("loader" or "loader.gif") of the bundle (the
// main bundle when null). A resource that is not there is `invalidFilename`;
// one that cannot be read sets nothing and is no error.
std::optional<GifParseError> setGif(ui::Image& image, const std::string& name, float levelOfIntegrity,
                                    const std::shared_ptr<ui::Bundle>& bundle = nullptr);
std::optional<GifParseError> setGif(ui::Image& image, const std::string& name,
                                    const std::shared_ptr<ui::Bundle>& bundle = nullptr);
GifImageResult imageWithGifName(const std::string& name, float levelOfIntegrity,
                                const std::shared_ptr<ui::Bundle>& bundle = nullptr);
// The GIF resource, else the main bundle's image of that name, else nothing.
std::shared_ptr<ui::Image> imageWithImageName(const std::string& name, float levelOfIntegrity,
                                              const std::shared_ptr<ui::Bundle>& bundle = nullptr);

// Display slots in one loop, 0 without a display order.
std::int64_t framesCount(const ui::Image& image);
// Removes all GIF info from the image.
void clear(ui::Image& image);

}  // namespace gif
