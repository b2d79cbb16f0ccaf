#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.hpp"

namespace ui {

enum class ImageFormat { unknown, png, jpeg, gif };

// Type identifiers of bitmap formats, as the platform names them.
namespace uti {
inline const std::string png = "public.png";
inline const std::string jpeg = "public.jpeg";
inline const std::string gif = "com.compuserve.gif";
inline const std::string heic = "public.heic";
}  // namespace uti

// Still-picture coding over libpng and libjpeg. Decoding gives nothing for
// data that is not a whole, readable picture or that is larger than
// Bitmap::maxPixels; nothing is ever printed.
class ImageCodec {
public:
  using Bytes = std::span<const std::uint8_t>;

  // By signature bytes.
  static ImageFormat detect(Bytes data);
  static std::optional<std::string> typeIdentifier(ImageFormat format);

  struct Decoded {
    Bitmap bitmap;
    int exifOrientation = 1;  // 1 to 8, from a JPEG's Exif block
  };
  // Pictures with more scans than this are refused.
  static constexpr int maxJPEGScans = 100;

  static std::optional<Decoded> decodePNG(Bytes data);
  // Grey, RGB and YCbCr pictures, and CMYK and YCCK ones (turned into RGB).
  // `failure`, when given, receives why a picture gives nothing.
  static std::optional<Decoded> decodeJPEG(Bytes data, std::string* failure = nullptr);

  static std::optional<std::vector<std::uint8_t>> encodePNG(const Bitmap& bitmap);
  // Quality from 0 to 1 (clamped); alpha is dropped.
  static std::optional<std::vector<std::uint8_t>> encodeJPEG(const Bitmap& bitmap, double quality);
};

}  // namespace ui
