/*
 * Parses a GIF from memory into indexed frames and composes them into whole pictures on request.
 * read() walks giflib's records once, checks the limits before it allocates frame storage, and
 * settles the canvas size at the end. bitmap() then disposes of the previous frame and paints the
 * next on a cached canvas, under a mutex, until it reaches the wanted index. The frames and size
 * do not change after read(), so the other queries take no lock.
 */
#include "platform/graphics/GifImageSource.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/graphics/ImageCodec.hpp"

namespace ui {

namespace {

struct Reader {
  ImageSource::Bytes data;
  std::size_t position = 0;
};

// Near the end of the data this answers fewer bytes than asked, which giflib takes as a read
// error. The position never passes the data size, so the subtraction cannot wrap.
int readFromMemory(GifFileType* file, GifByteType* buffer, int length) {
  auto* reader = static_cast<Reader*>(file->UserData);
  if (length <= 0) return 0;
  const std::size_t count = std::min(static_cast<std::size_t>(length), reader->data.size() - reader->position);
  std::memcpy(buffer, reader->data.data() + reader->position, count);
  reader->position += count;
  return static_cast<int>(count);
}

std::vector<std::array<std::uint8_t, 3>> colorsOf(const ColorMapObject* map) {
  std::vector<std::array<std::uint8_t, 3>> colors;
  if (!map || !map->Colors || map->ColorCount <= 0) return colors;
  for (int i = 0; i < map->ColorCount; ++i)
    colors.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  return colors;
}

struct Closer {
  void operator()(GifFileType* file) const {
    int error = 0;
    DGifCloseFile(file, &error);
  }
};

// Needs indices already sized to width times height. False means a row failed, and the caller
// drops the frame.
bool readLines(GifFileType* file, GifImageSource::Frame& frame, bool interlaced) {
  auto row = [&](int y) {
    return DGifGetLine(file, frame.indices.data() + static_cast<std::size_t>(y) * frame.width, frame.width);
  };
  if (!interlaced) {
    for (int y = 0; y < frame.height; ++y)
      if (row(y) == GIF_ERROR) return false;
    return true;
  }
  // Interlaced rows arrive in four passes and go straight to their final place: a height of 10
  // fills 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
  constexpr int offsets[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = offsets[pass]; y < frame.height; y += steps[pass])
      if (row(y) == GIF_ERROR) return false;
  return true;
}

}  // namespace

std::shared_ptr<GifImageSource> GifImageSource::read(Bytes data, const Limits& limits) {
  if (ImageCodec::detect(data) != ImageFormat::gif) return nullptr;
  // Declared before the file handle so that it is destroyed after it: giflib keeps a pointer to
  // the reader until the file is closed.
  Reader reader{data};
  int error = 0;
  std::unique_ptr<GifFileType, Closer> file(DGifOpen(&reader, readFromMemory, &error));
  if (!file) return nullptr;
  const std::uint64_t screenWidth = static_cast<std::uint64_t>(std::max(0, file->SWidth));
  const std::uint64_t screenHeight = static_cast<std::uint64_t>(std::max(0, file->SHeight));
  if (screenWidth * screenHeight > limits.maxCanvasPixels) return nullptr;

  auto source = std::make_shared<GifImageSource>();
  source->globalColors_ = colorsOf(file->SColorMap);
  // A control block precedes the image it governs, so it waits here for the next frame and is
  // cleared once used.
  std::optional<GraphicsControlBlock> pendingControl;
  std::uint64_t totalPixels = 0;
  bool ended = false;
  while (!ended) {
    GifRecordType record;
    if (DGifGetRecordType(file.get(), &record) == GIF_ERROR) break;  // keep the frames read so far
    if (record == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(file.get()) == GIF_ERROR) break;
      const GifImageDesc& description = file->Image;
      const std::uint64_t pixels = static_cast<std::uint64_t>(std::max(0, description.Width)) *
                                   static_cast<std::uint64_t>(std::max(0, description.Height));
      totalPixels += pixels;
      // Breaking a limit rejects the whole GIF, whereas damaged data ends the loop and keeps the
      // earlier frames. The test comes before indices is sized, so a huge declared frame costs no
      // memory.
      if (source->frames_.size() >= limits.maxFrames || pixels > limits.maxCanvasPixels ||
          totalPixels > limits.maxTotalFramePixels)
        return nullptr;
      if (description.Width <= 0 || description.Height <= 0) break;
      Frame frame;
      frame.left = description.Left;
      frame.top = description.Top;
      frame.width = description.Width;
      frame.height = description.Height;
      frame.colors = colorsOf(description.ColorMap);
      frame.indices.resize(pixels);
      if (!readLines(file.get(), frame, description.Interlace)) break;
      if (pendingControl) {
        frame.hasControlBlock = true;
        frame.delayCentiseconds = pendingControl->DelayTime;
        frame.disposal = pendingControl->DisposalMode;
        frame.transparentIndex = pendingControl->TransparentColor;
      }
      pendingControl.reset();
      source->frames_.push_back(std::move(frame));
    } else if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* extension = nullptr;
      if (DGifGetExtension(file.get(), &code, &extension) == GIF_ERROR) break;
      if (code == GRAPHICS_EXT_FUNC_CODE && extension && extension[0] >= 4) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(extension[0], extension + 1, &control) == GIF_OK) pendingControl = control;
      }
      // The remaining sub-blocks must be read to the end, or the next record would start in the
      // middle of this one.
      while (extension && !ended)
        if (DGifGetExtensionNext(file.get(), &extension) == GIF_ERROR) ended = true;
    } else if (record == TERMINATE_RECORD_TYPE) {
      ended = true;
    }
  }

  // A screen of size 0 takes the extent of the frames.
  std::uint64_t width = screenWidth, height = screenHeight;
  for (const auto& frame : source->frames_) {
    if (screenWidth == 0) width = std::max<std::uint64_t>(width, static_cast<std::uint64_t>(frame.left + frame.width));
    if (screenHeight == 0)
      height = std::max<std::uint64_t>(height, static_cast<std::uint64_t>(frame.top + frame.height));
  }
  // Checked again because a zero screen side made the first product 0, whatever the frames turn
  // out to cover.
  if (width * height > limits.maxCanvasPixels) return nullptr;
  source->width_ = static_cast<int>(width);
  source->height_ = static_cast<int>(height);
  return source;
}

std::optional<std::string> GifImageSource::type() const { return uti::gif; }

std::optional<ImageProperties> GifImageSource::properties(std::size_t index) const {
  if (index >= frames_.size()) return std::nullopt;
  const Frame& frame = frames_[index];
  GifFrameProperties gif;
  if (frame.hasControlBlock) {
    const double seconds = frame.delayCentiseconds / 100.0;
    gif.unclampedDelayTime = seconds;
    // Delays of 0 or 1 centisecond become 0.1 s, while 2 stays 0.02 s; the unclamped value keeps
    // what the file said.
    gif.delayTime = seconds < 0.011 ? 0.1 : seconds;
  } else {
    gif.delayTime = 0.1;
  }
  return ImageProperties{width_, height_, gif};
}

// Transparent indices and those beyond the colour table leave the pixel beneath as it was, and
// parts outside the canvas are skipped. The caller must hold the mutex and have made the canvas.
void GifImageSource::paint(const Frame& frame) const {
  const auto& colors = frame.colors.empty() ? globalColors_ : frame.colors;
  for (int y = 0; y < frame.height; ++y) {
    const int canvasY = frame.top + y;
    if (canvasY < 0 || canvasY >= height_) continue;
    for (int x = 0; x < frame.width; ++x) {
      const int canvasX = frame.left + x;
      if (canvasX < 0 || canvasX >= width_) continue;
      const int index = frame.indices[static_cast<std::size_t>(y) * frame.width + x];
      if (index == frame.transparentIndex || index >= static_cast<int>(colors.size())) continue;
      std::uint8_t* pixel = canvas_.pixel(canvasX, canvasY);
      std::copy(colors[index].begin(), colors[index].end(), pixel);
      pixel[3] = 255;
    }
  }
}

// Runs before the next frame is painted. Previous disposal restores the saved canvas, background
// disposal clears the frame's area to transparent, and other modes leave the pixels in place.
void GifImageSource::dispose(const Frame& frame) const {
  if (frame.disposal == DISPOSE_PREVIOUS && !beforeLast_.isEmpty()) {
    canvas_ = beforeLast_;
  } else if (frame.disposal == DISPOSE_BACKGROUND) {
    for (int y = std::max(0, frame.top); y < std::min(height_, frame.top + frame.height); ++y)
      for (int x = std::max(0, frame.left); x < std::min(width_, frame.left + frame.width); ++x)
        std::fill_n(canvas_.pixel(x, y), 4, std::uint8_t{0});
  }
}

std::optional<Bitmap> GifImageSource::bitmap(std::size_t index) const {
  if (index >= frames_.size() || width_ <= 0 || height_ <= 0) return std::nullopt;
  std::lock_guard lock(mutex_);
  // The canvas can only move forwards. With frame 5 composed, asking for 7 paints 6 and 7, while
  // asking for 3 starts again from frame 0.
  if (composed_ < 0 || static_cast<std::size_t>(composed_) > index) {
    canvas_ = Bitmap::make(width_, height_);
    composed_ = -1;
  }
  while (static_cast<std::size_t>(composed_ + 1) <= index) {
    if (composed_ >= 0) dispose(frames_[static_cast<std::size_t>(composed_)]);
    const Frame& next = frames_[static_cast<std::size_t>(++composed_)];
    // Saved after the earlier frame's disposal and before painting, so that it holds the canvas
    // this frame must give back.
    beforeLast_ = next.disposal == DISPOSE_PREVIOUS ? canvas_ : Bitmap{};
    paint(next);
  }
  return canvas_;
}

}  // namespace ui
