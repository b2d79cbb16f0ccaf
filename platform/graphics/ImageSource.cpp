/*
 * Picks a source by the data's signature: GIF bytes go to GifImageSource, while PNG and JPEG bytes
 * are decoded at once and held as a single frame. Data that cannot be decoded gives a null
 * pointer, so a still source exists only with its picture.
 */
#include "platform/graphics/ImageSource.hpp"

#include "platform/graphics/GifImageSource.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/ImageCodec.hpp"

namespace ui {

namespace {

// A still picture: one frame, no GIF timing.
class StillImageSource : public ImageSource {
public:
  StillImageSource(Bitmap bitmap, std::string type) : bitmap_(std::move(bitmap)), type_(std::move(type)) {}
  std::optional<std::string> type() const override { return type_; }
  std::size_t count() const override { return 1; }
  std::optional<ImageProperties> properties(std::size_t index) const override {
    if (index != 0) return std::nullopt;
    return ImageProperties{bitmap_.width, bitmap_.height, std::nullopt};
  }
  std::optional<Bitmap> bitmap(std::size_t index) const override {
    // Hands out a copy, so the caller may change or move from it without touching the source.
    return index == 0 ? std::optional<Bitmap>(bitmap_) : std::nullopt;
  }

private:
  Bitmap bitmap_;
  std::string type_;
};

}  // namespace

// `limits` applies to GIFs only; stills are held to Bitmap::isAllowedSize inside the codec.
std::shared_ptr<ImageSource> ImageSource::create(Bytes data, const Limits& limits) {
  switch (ImageCodec::detect(data)) {
    case ImageFormat::gif: return GifImageSource::read(data, limits);
    case ImageFormat::png:
      if (auto png = ImageCodec::decodePNG(data))
        return std::make_shared<StillImageSource>(std::move(png->bitmap), uti::png);
      return nullptr;
    case ImageFormat::jpeg:
      if (auto jpeg = ImageCodec::decodeJPEG(data))
        return std::make_shared<StillImageSource>(std::move(jpeg->bitmap), uti::jpeg);
      return nullptr;
    case ImageFormat::unknown: break;
  }
  return nullptr;
}

std::shared_ptr<Image> ImageSource::image(std::size_t index) const {
  // Goes through the virtual bitmap, so it serves each kind of source, and an index out of range
  // ends in null.
  auto frame = bitmap(index);
  if (!frame) return nullptr;
  return Image::fromBitmap(std::move(*frame), 1, ImageOrientation::up, type(),
                           {Image::Provenance::Kind::decodedData, {}});
}

}  // namespace ui
