#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Object.hpp"

namespace ui {

class Bundle;

// How the stored pixels are turned to show the picture upright (the Exif
// orientations 1 to 8 in the order up, down, left, right, then mirrored).
enum class ImageOrientation { up, down, left, right, upMirrored, downMirrored, leftMirrored, rightMirrored };
enum class ImageRenderingMode { automatic, alwaysOriginal, alwaysTemplate };

ImageOrientation orientationFromExif(int value);
// The pixels as they are shown: turned and mirrored as the orientation says.
Bitmap upright(const Bitmap& stored, ImageOrientation orientation);

struct SymbolConfiguration {
  double pointSize = 17;
  FontWeight weight = FontWeight::regular;
  bool operator==(const SymbolConfiguration&) const = default;
};

// Where an image came from.
struct ImageProvenance {
  enum class Kind { empty, namedAsset, systemSymbol, decodedData, snapshot, drawn };
  Kind kind = Kind::empty;
  std::string name;  // the asset or symbol name, empty otherwise
  bool operator==(const ImageProvenance&) const = default;
};

// A picture: its size in points (pixels / scale, turned by the orientation),
// where it came from, and its pixels when it has any (the platform's bitmap
// image). Images are shared and, apart from the attached GIF state, never
// change: the with- operations make new ones.
class Image : public Object {
public:
  using Provenance = ImageProvenance;
  using Bytes = std::span<const std::uint8_t>;

  // The empty image: no size, no pixels.
  Image() = default;
  static std::shared_ptr<Image> make() { return std::make_shared<Image>(); }
  // An image with pixels. The type identifier names the format they came in.
  static std::shared_ptr<Image> fromBitmap(Bitmap bitmap, double scale = 1,
                                           ImageOrientation orientation = ImageOrientation::up,
                                           std::optional<std::string> typeIdentifier = std::nullopt,
                                           Provenance provenance = {Provenance::Kind::drawn, {}});
  // A picture without pixels (placeholders, symbols, pictures of other formats in tests).
  static std::shared_ptr<Image> placeholder(Size size, double scale = 1, Provenance provenance = {},
                                            std::optional<std::string> typeIdentifier = std::nullopt);
  // PNG, JPEG (with its Exif orientation) or the first frame of a GIF;
  // nothing when the bytes are not a readable picture.
  static std::shared_ptr<Image> fromData(Bytes data, double scale = 1);
  static std::shared_ptr<Image> fromData(const std::vector<std::uint8_t>& data, double scale = 1) {
    return fromData(Bytes(data), scale);
  }
  // A named asset of the bundle (the main bundle when none is given), or nothing.
  static std::shared_ptr<Image> named(const std::string& name, const std::shared_ptr<Bundle>& bundle = nullptr);
  // A system symbol: a placeholder of the configured point size that keeps
  // the name. Nothing for an empty name or one not among the known symbols.
  static std::shared_ptr<Image> systemSymbol(const std::string& name,
                                             std::optional<SymbolConfiguration> configuration = std::nullopt);
  static void registerSystemSymbol(const std::string& name);
  static bool isKnownSystemSymbol(const std::string& name);

  Size size() const;
  double scale() const { return scale_; }
  ImageOrientation orientation() const { return orientation_; }
  ImageRenderingMode renderingMode() const { return renderingMode_; }
  const Provenance& provenance() const { return provenance_; }
  // The pixels as stored (before orientation), when the image has any.
  const std::optional<Bitmap>& bitmap() const { return bitmap_; }
  bool hasBitmap() const { return bitmap_.has_value(); }
  // The format of the bitmap ("public.png", ...), when known.
  const std::optional<std::string>& typeIdentifier() const { return typeIdentifier_; }
  const std::optional<Color>& tintColor() const { return tintColor_; }
  const std::optional<SymbolConfiguration>& symbolConfiguration() const { return symbolConfiguration_; }
  bool isEmpty() const { return size() == Size{}; }

  // A copy with the tint recorded, drawn as it is (always original).
  std::shared_ptr<Image> withTintColor(Color color) const;
  std::shared_ptr<Image> withRenderingMode(ImageRenderingMode mode) const;
  // The same pixels shown with another orientation.
  std::shared_ptr<Image> withOrientation(ImageOrientation orientation) const;
  std::shared_ptr<Image> withTypeIdentifier(std::optional<std::string> typeIdentifier) const;

  // The upright picture encoded; an image without pixels is drawn as a
  // transparent picture of its size. Nothing for an empty image.
  std::optional<std::vector<std::uint8_t>> pngData() const;
  std::optional<std::vector<std::uint8_t>> jpegData(double compressionQuality) const;
  // The quality of the last jpegData() call, for tests.
  std::optional<double> lastJPEGQuality() const { return lastJPEGQuality_; }

  // Draws into the current image context (see ImageContext).
  void draw(Rect rect) const;

  // The animated-image support keeps its decoded timing here.
  const std::shared_ptr<AttachedState>& gifInfo() const { return gifInfo_; }
  void setGifInfo(std::shared_ptr<AttachedState> info) { gifInfo_ = std::move(info); }

private:
  std::shared_ptr<Image> copy() const;
  Bitmap renderedUpright() const;

  Size pointSize_;  // before orientation, for images without pixels
  double scale_ = 1;
  ImageOrientation orientation_ = ImageOrientation::up;
  ImageRenderingMode renderingMode_ = ImageRenderingMode::automatic;
  Provenance provenance_;
  std::optional<Bitmap> bitmap_;
  std::optional<std::string> typeIdentifier_;
  std::optional<Color> tintColor_;
  std::optional<SymbolConfiguration> symbolConfiguration_;
  mutable std::optional<double> lastJPEGQuality_;
  std::shared_ptr<AttachedState> gifInfo_;
};

}  // namespace ui
