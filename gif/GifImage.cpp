/*
 * Reads GIF bytes, or a GIF resource of a bundle, into timing data attached to an image. The
 * name-based functions find and read the resource, then join the byte-based ones in
 * `setGifFromData`, which creates the image source, derives the display order from the frame
 * delays and ends with the memory estimate. The results sit in one `GifImageInfo` per image,
 * shared by whoever holds that image. The wrappers that return an image start from an empty one
 * and drop it when a parse error comes back.
 */
#include "gif/GifImage.hpp"

#include <utility>

#include "gif/GifTiming.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/FileLocations.hpp"
#include "platform/graphics/Bundle.hpp"
#include "platform/graphics/Screen.hpp"

namespace gif {

namespace {

// As the path extension of a file name: after the last dot of the last
// component, unless that dot starts the component.
std::string pathExtension(const std::string& name) {
  // Cutting at the slash first keeps a dot in a directory name out of the result:
  // "icons.v2/loader" gives an empty extension, "icons.v2/loader.gif" gives "gif", and ".gif"
  // gives an empty one.
  const auto slash = name.rfind('/');
  const std::string component = slash == std::string::npos ? name : name.substr(slash + 1);
  const auto dot = component.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return component.substr(dot + 1);
}

// A resource of the bundle, read as the bundle reads its files.
std::optional<Bytes> readFile(const std::string& path) {
  auto read = platform::readRegularFile<Bytes>(path, platform::maximumStoredFileSize);
  if (!read.read()) return std::nullopt;
  return std::move(read.contents);
}

// Prices every display slot at the size of the first frame. Without a source, a slot count or a
// decodable first frame, `imageSize` stays as it was and no error is reported; only an estimate
// that cannot be made counts as one.
std::optional<GifParseError> setMemoryEstimate(GifImageInfo& info) {
  if (!info.imageSource || !info.imageCount) return std::nullopt;
  auto firstFrame = info.imageSource->image(0);
  if (!firstFrame) return std::nullopt;
  auto estimate = memoryEstimate(firstFrame->size(), *info.imageCount);
  if (!estimate) return GifParseError::noTimingInfo;
  info.imageSize = *estimate;
  return std::nullopt;
}

}  // namespace

std::shared_ptr<const GifImageInfo> gifImageInfo(const ui::Image& image) {
  return std::dynamic_pointer_cast<const GifImageInfo>(image.gifInfo());
}

GifImageInfo& attachedGifImageInfo(ui::Image& image) {
  // State of another type fails the cast and is replaced by fresh GIF info.
  auto info = std::dynamic_pointer_cast<GifImageInfo>(image.gifInfo());
  if (!info) {
    info = std::make_shared<GifImageInfo>();
    image.setGifInfo(info);
  }
  return *info;
}

std::optional<GifParseError> setGifFromData(ui::Image& image, const Bytes& data, float levelOfIntegrity) {
  auto source = ui::ImageSource::create(data);
  if (!source) return std::nullopt;
  GifImageInfo& info = attachedGifImageInfo(image);
  info.imageSource = source;
  info.imageData = data;

  auto delays = frameDelays(*source);
  // The error alternative is tested first, so the `std::get` that follows cannot throw.
  if (auto* error = std::get_if<GifParseError>(&delays)) return *error;
  auto order =
      displayOrder(std::get<std::vector<float>>(delays), levelOfIntegrity, ui::Screen::main().maximumFramesPerSecond());
  if (auto* error = std::get_if<GifParseError>(&order)) return *error;
  auto& slots = std::get<DisplayOrder>(order);
  info.imageCount = slots.imageCount;
  info.displayRefreshFactor = slots.displayRefreshFactor;
  info.displayOrder = std::move(slots.displayOrder);
  return setMemoryEstimate(info);
}

GifImageResult imageWithGifData(const Bytes& data, float levelOfIntegrity) {
  auto image = ui::Image::make();
  if (auto error = setGifFromData(*image, data, levelOfIntegrity)) return {nullptr, error};
  return {image, std::nullopt};
}

// The still decode runs only after a parse error, because `imageWithGifData` returns an image in
// every other case.
std::shared_ptr<ui::Image> imageWithImageData(const Bytes& data, float levelOfIntegrity) {
  auto gif = imageWithGifData(data, levelOfIntegrity);
  if (gif.image) return gif.image;
  return ui::Image::fromData(data);
}

std::optional<GifParseError> setGif(ui::Image& image, const std::string& name, float levelOfIntegrity,
                                    const std::shared_ptr<ui::Bundle>& bundle) {
  const auto& resources = bundle ? bundle : ui::Bundle::main();
  platform::Console::print("GIF: " + resources->debugDescription());
  // "loader.gif" is looked up as it stands, "loader" with the extension "gif". The comparison is
  // case-sensitive, so "loader.GIF" takes the second path.
  auto url = pathExtension(name) == "gif" ? resources->url(name, "") : resources->url(name, "gif");
  if (!url) return GifParseError::invalidFilename;
  auto data = readFile(url->path());
  if (!data) return std::nullopt;
  return setGifFromData(image, *data, levelOfIntegrity);
}

std::optional<GifParseError> setGif(ui::Image& image, const std::string& name,
                                    const std::shared_ptr<ui::Bundle>& bundle) {
  return setGif(image, name, LevelOfIntegrity::defaultLevel, bundle);
}

GifImageResult imageWithGifName(const std::string& name, float levelOfIntegrity,
                                const std::shared_ptr<ui::Bundle>& bundle) {
  auto image = ui::Image::make();
  if (auto error = setGif(*image, name, levelOfIntegrity, bundle)) return {nullptr, error};
  return {image, std::nullopt};
}

std::shared_ptr<ui::Image> imageWithImageName(const std::string& name, float levelOfIntegrity,
                                              const std::shared_ptr<ui::Bundle>& bundle) {
  auto gif = imageWithGifName(name, levelOfIntegrity, bundle);
  if (gif.image) return gif.image;
  return ui::Image::named(name);
}

// Counts slots, not GIF frames: a display order of 0, 0, 1 gives 3.
std::int64_t framesCount(const ui::Image& image) {
  auto info = gifImageInfo(image);
  return info && info->displayOrder ? static_cast<std::int64_t>(info->displayOrder->size()) : 0;
}

// Empties the fields but leaves the info object attached, so everyone holding it sees the GIF
// gone. The cast is done here because `gifImageInfo` hands out a const view.
void clear(ui::Image& image) {
  auto info = std::dynamic_pointer_cast<GifImageInfo>(image.gifInfo());
  if (!info) return;
  info->imageData.reset();
  info->imageSource.reset();
  info->displayOrder.reset();
  info->imageCount.reset();
  info->imageSize.reset();
  info->displayRefreshFactor.reset();
}

}  // namespace gif
