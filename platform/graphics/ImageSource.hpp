#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.hpp"

namespace ui {

class Image;

// The timing of one GIF frame, in seconds. The clamped delay never goes
// below 0.011 s: shorter delays (0 and 1 centisecond) read as 0.1 s. A frame
// without a graphic control block has only the clamped 0.1 s.
struct GifFrameProperties {
  std::optional<double> delayTime;
  std::optional<double> unclampedDelayTime;
  bool operator==(const GifFrameProperties&) const = default;
};

// What a source tells about one frame: the picture's size in pixels and,
// for GIF sources only, the GIF timing.
struct ImageProperties {
  int pixelWidth = 0;
  int pixelHeight = 0;
  std::optional<GifFrameProperties> gif;
  bool operator==(const ImageProperties&) const = default;
};

// The frames of an encoded picture, decoded on demand. Sources are safe to
// use from several threads.
class ImageSource {
public:
  using Bytes = std::span<const std::uint8_t>;

  // Guards against crafted files: a GIF whose canvas or any frame exceeds
  // maxCanvasPixels, with more than maxFrames frames, or whose frames hold
  // more than maxTotalFramePixels pixels together, gives no source.
  struct Limits {
    std::uint64_t maxCanvasPixels = Bitmap::maxPixels;
    std::size_t maxFrames = 5'000;
    std::uint64_t maxTotalFramePixels = 256'000'000;
  };

  virtual ~ImageSource() = default;

  // A GIF source (giflib) or a one-frame PNG or JPEG source; nothing for
  // bytes that are none of these or cannot be read.
  static std::shared_ptr<ImageSource> create(Bytes data, const Limits& limits);
  static std::shared_ptr<ImageSource> create(Bytes data) { return create(data, Limits{}); }

  // The type identifier of the format ("com.compuserve.gif", ...).
  virtual std::optional<std::string> type() const = 0;
  virtual std::size_t count() const = 0;
  virtual std::optional<ImageProperties> properties(std::size_t index) const = 0;
  // Frame `index` as a whole picture; nothing when it cannot be decoded.
  virtual std::optional<Bitmap> bitmap(std::size_t index) const = 0;
  // The frame as an image of scale 1, or nothing.
  std::shared_ptr<Image> image(std::size_t index) const;
};

// A source whose frames a test or a host scripts.
class ScriptedImageSource : public ImageSource {
public:
  struct Frame {
    std::optional<ImageProperties> properties;
    std::optional<Bitmap> bitmap;
  };
  explicit ScriptedImageSource(std::vector<Frame> frames, std::optional<std::string> type = std::nullopt)
      : frames_(std::move(frames)), type_(std::move(type)) {}

  std::optional<std::string> type() const override { return type_; }
  std::size_t count() const override { return frames_.size(); }
  std::optional<ImageProperties> properties(std::size_t index) const override {
    return index < frames_.size() ? frames_[index].properties : std::nullopt;
  }
  std::optional<Bitmap> bitmap(std::size_t index) const override {
    return index < frames_.size() ? frames_[index].bitmap : std::nullopt;
  }

private:
  std::vector<Frame> frames_;
  std::optional<std::string> type_;
};

}  // namespace ui
