/*
 * Creates, copies and encodes images that may or may not hold pixels. Decoded bytes enter through
 * fromData() and fromBitmap(), and symbols through placeholder(), which sets no bitmap. Pixels and
 * point size stay in their stored axes with the orientation beside them: size() swaps the sides
 * when asked, and encoding turns the pixels through upright(). The with- methods change a copy, so
 * images already shared keep their look.
 */
#include "platform/graphics/Image.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/graphics/Bundle.hpp"
#include "platform/graphics/ImageCodec.hpp"
#include "platform/graphics/ImageContext.hpp"
#include "platform/graphics/ImageSource.hpp"
#include "platform/foundation/Slot.hpp"

namespace ui {

namespace {

// The one set shared by lookup and registration, created on first use; both reach it through the
// slot's with().
platform::Slot<std::set<std::string>>& knownSymbols() {
  static platform::Slot<std::set<std::string>> symbols(std::set<std::string>{
      "arrow.up.forward",
      "arrow.up.forward.app.fill",
      "camera",
      "checkmark",
      "chevron.down",
      "chevron.left",
      "chevron.right",
      "doc",
      "ellipsis.circle",
      "exclamationmark.triangle.fill",
      "link.circle.fill",
      "list.bullet",
      "paperclip",
      "photo",
      "play.circle.fill",
      "rectangle.portrait.and.arrow.right",
      "square.and.arrow.down.fill",
      "square.and.arrow.up.fill",
      "translate",
      "trash.fill",
      "xmark",
  });
  return symbols;
}

bool swapsAxes(ImageOrientation orientation) {
  switch (orientation) {
    case ImageOrientation::left:
    case ImageOrientation::right:
    case ImageOrientation::leftMirrored:
    case ImageOrientation::rightMirrored: return true;
    default: return false;
  }
}

}  // namespace

// The Exif numbers do not follow the enum's order, so a cast would be wrong: 6 is right and 8 is
// left. Values outside 2 to 8, including 0, count as up.
ImageOrientation orientationFromExif(int value) {
  switch (value) {
    case 2: return ImageOrientation::upMirrored;
    case 3: return ImageOrientation::down;
    case 4: return ImageOrientation::downMirrored;
    case 5: return ImageOrientation::leftMirrored;
    case 6: return ImageOrientation::right;
    case 7: return ImageOrientation::rightMirrored;
    case 8: return ImageOrientation::left;
    default: return ImageOrientation::up;
  }
}

// Walks the shown picture and works out which stored pixel belongs at each place, so each target
// is written once. For right, a stored 3 by 2 picture becomes 2 by 3: shown (0, 0) takes sx = 0
// and sy = 2 - 1 - 0 = 1, the stored bottom-left corner, which makes a clockwise quarter turn.
Bitmap upright(const Bitmap& stored, ImageOrientation orientation) {
  if (orientation == ImageOrientation::up || stored.isEmpty()) return stored;
  const int w = stored.width, h = stored.height;
  const bool swap = swapsAxes(orientation);
  Bitmap shown = Bitmap::make(swap ? h : w, swap ? w : h);
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x) {
      // After a swap y stays below w and x below h, which keeps sx and sy within the stored
      // picture.
      int sx = x, sy = y;
      switch (orientation) {
        case ImageOrientation::up: break;
        case ImageOrientation::down:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case ImageOrientation::left:
          sx = w - 1 - y;
          sy = x;
          break;
        case ImageOrientation::right:
          sx = y;
          sy = h - 1 - x;
          break;
        case ImageOrientation::upMirrored: sx = w - 1 - x; break;
        case ImageOrientation::downMirrored: sy = h - 1 - y; break;
        case ImageOrientation::leftMirrored:
          sx = y;
          sy = x;
          break;
        case ImageOrientation::rightMirrored:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
      }
      std::copy_n(stored.pixel(sx, sy), 4, shown.pixel(x, y));
    }
  return shown;
}

std::shared_ptr<Image> Image::fromBitmap(Bitmap bitmap, double scale, ImageOrientation orientation,
                                         std::optional<std::string> typeIdentifier, Provenance provenance) {
  auto image = std::make_shared<Image>();
  image->scale_ = scale > 0 ? scale : 1;
  // Must be measured before the bitmap is moved away. 300 by 200 pixels at scale 2 give 150 by 100
  // points, in stored axes.
  image->pointSize_ = {bitmap.width / image->scale_, bitmap.height / image->scale_};
  image->bitmap_ = std::move(bitmap);
  image->orientation_ = orientation;
  image->typeIdentifier_ = std::move(typeIdentifier);
  image->provenance_ = std::move(provenance);
  return image;
}

std::shared_ptr<Image> Image::placeholder(Size size, double scale, Provenance provenance,
                                          std::optional<std::string> typeIdentifier) {
  auto image = std::make_shared<Image>();
  image->pointSize_ = size;
  image->scale_ = scale > 0 ? scale : 1;
  image->provenance_ = std::move(provenance);
  image->typeIdentifier_ = std::move(typeIdentifier);
  return image;
}

std::shared_ptr<Image> Image::fromData(Bytes data, double scale) {
  const Provenance decoded{Provenance::Kind::decodedData, {}};
  switch (ImageCodec::detect(data)) {
    case ImageFormat::png:
      if (auto png = ImageCodec::decodePNG(data))
        return fromBitmap(std::move(png->bitmap), scale, ImageOrientation::up, uti::png, decoded);
      return nullptr;
    case ImageFormat::jpeg:
      // The pixels stay as stored; the Exif value is kept beside them as the orientation.
      if (auto jpeg = ImageCodec::decodeJPEG(data))
        return fromBitmap(std::move(jpeg->bitmap), scale, orientationFromExif(jpeg->exifOrientation), uti::jpeg,
                          decoded);
      return nullptr;
    case ImageFormat::gif:
      if (auto source = ImageSource::create(data))
        if (auto frame = source->bitmap(0))
          return fromBitmap(std::move(*frame), scale, ImageOrientation::up, uti::gif, decoded);
      return nullptr;
    case ImageFormat::unknown: break;
  }
  return nullptr;
}

std::shared_ptr<Image> Image::named(const std::string& name, const std::shared_ptr<Bundle>& bundle) {
  auto& from = bundle ? bundle : Bundle::main();
  return from->image(name);
}

std::shared_ptr<Image> Image::systemSymbol(const std::string& name, std::optional<SymbolConfiguration> configuration) {
  if (!isKnownSystemSymbol(name)) return nullptr;
  // Without a configuration the default of 17 points applies, and symbolConfiguration() stays
  // empty.
  const double points = configuration ? configuration->pointSize : SymbolConfiguration{}.pointSize;
  auto image = placeholder({points, points}, 1, {Provenance::Kind::systemSymbol, name});
  image->symbolConfiguration_ = configuration;
  image->renderingMode_ = ImageRenderingMode::alwaysTemplate;
  return image;
}

void Image::registerSystemSymbol(const std::string& name) {
  // An empty name is ignored, so systemSymbol() keeps answering null for it; a repeated one
  // changes nothing, as the names form a set.
  if (!name.empty()) knownSymbols().with([&name](std::set<std::string>& symbols) { symbols.insert(name); });
}

bool Image::isKnownSystemSymbol(const std::string& name) {
  return knownSymbols().with([&name](const std::set<std::string>& symbols) { return symbols.contains(name); });
}

// Swapped here rather than at creation, so withOrientation() needs no new size: 150 by 100 points
// turned right read as 100 by 150.
Size Image::size() const { return swapsAxes(orientation_) ? Size{pointSize_.height, pointSize_.width} : pointSize_; }

// Copies field by field and leaves out the attached GIF state and the last JPEG quality. A field
// added to the class must be added here too, or the with- methods will lose it.
std::shared_ptr<Image> Image::copy() const {
  auto image = std::make_shared<Image>();
  image->pointSize_ = pointSize_;
  image->scale_ = scale_;
  image->orientation_ = orientation_;
  image->renderingMode_ = renderingMode_;
  image->provenance_ = provenance_;
  image->bitmap_ = bitmap_;
  image->typeIdentifier_ = typeIdentifier_;
  image->tintColor_ = tintColor_;
  image->symbolConfiguration_ = symbolConfiguration_;
  return image;
}

std::shared_ptr<Image> Image::withTintColor(Color color) const {
  auto image = copy();
  image->tintColor_ = color;
  // The tint is only recorded, not painted into the pixels; a later withRenderingMode() replaces
  // this mode but keeps the tint.
  image->renderingMode_ = ImageRenderingMode::alwaysOriginal;
  return image;
}

std::shared_ptr<Image> Image::withRenderingMode(ImageRenderingMode mode) const {
  auto image = copy();
  image->renderingMode_ = mode;
  return image;
}

std::shared_ptr<Image> Image::withOrientation(ImageOrientation orientation) const {
  auto image = copy();
  image->orientation_ = orientation;
  return image;
}

std::shared_ptr<Image> Image::withTypeIdentifier(std::optional<std::string> typeIdentifier) const {
  auto image = copy();
  image->typeIdentifier_ = std::move(typeIdentifier);
  return image;
}

Bitmap Image::renderedUpright() const {
  if (bitmap_) return upright(*bitmap_, orientation_);
  const Size shown = size();
  // size() is already turned, so the blank picture needs no upright(). Halves round away from
  // zero: 10.5 points at scale 3 are 31.5, so 32 pixels.
  return Bitmap::make(static_cast<int>(std::lround(shown.width * scale_)),
                      static_cast<int>(std::lround(shown.height * scale_)));
}

std::optional<std::vector<std::uint8_t>> Image::pngData() const {
  if (isEmpty()) return std::nullopt;
  // The orientation is worked into the pixels, so the encoded picture needs no Exif tag.
  return ImageCodec::encodePNG(renderedUpright());
}

std::optional<std::vector<std::uint8_t>> Image::jpegData(double compressionQuality) const {
  // Recorded before the empty check, so even a call that gives nothing leaves its quality behind.
  lastJPEGQuality_ = compressionQuality;
  if (isEmpty()) return std::nullopt;
  return ImageCodec::encodeJPEG(renderedUpright(), compressionQuality);
}

void Image::draw(Rect rect) const { ImageContext::draw(*this, rect); }

}  // namespace ui
