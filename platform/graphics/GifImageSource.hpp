#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/graphics/ImageSource.hpp"

namespace ui {

// The frames of a GIF, read with giflib. Frames are kept as colour indices;
// a frame is composed on demand over the ones before it, with their disposal
// and transparency, so that each frame is a whole picture.
class GifImageSource : public ImageSource {
public:
  // Nothing for bytes that are no GIF, or that break a limit.
  static std::shared_ptr<GifImageSource> read(Bytes data, const Limits& limits);

  std::optional<std::string> type() const override;
  std::size_t count() const override { return frames_.size(); }
  std::optional<ImageProperties> properties(std::size_t index) const override;
  std::optional<Bitmap> bitmap(std::size_t index) const override;

  struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::array<std::uint8_t, 3>> colors;  // local map, else empty
    std::vector<std::uint8_t> indices;
    bool hasControlBlock = false;
    int delayCentiseconds = 0;
    int disposal = 0;
    int transparentIndex = -1;
  };

private:
  void paint(const Frame& frame) const;
  void dispose(const Frame& frame) const;

  int width_ = 0;
  int height_ = 0;
  std::vector<std::array<std::uint8_t, 3>> globalColors_;
  std::vector<Frame> frames_;

  // The last composed frame, so playing in order composes each frame once.
  mutable std::mutex mutex_;
  mutable Bitmap canvas_;
  mutable Bitmap beforeLast_;
  mutable long composed_ = -1;
};

}  // namespace ui
