#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <optional>
#include <vector>

// Writes small GIFs with giflib for tests and benchmarks. Header-only, so a
// benchmark can use it without the test support library.
namespace talvik::test {

// One frame: colours 0 red, 1 green, 2 blue, 3 white.
struct GifFrame {
  int left = 0, top = 0, width = 2, height = 2;
  std::vector<std::uint8_t> indices;
  std::optional<int> delayCentiseconds;  // no control block when absent
  int disposal = DISPOSAL_UNSPECIFIED;
  int transparent = NO_TRANSPARENT_COLOR;
};

inline std::vector<std::uint8_t> writeGif(int width, int height, const std::vector<GifFrame>& frames) {
  std::vector<std::uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(
      &out,
      [](GifFileType* file, const GifByteType* data, int length) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(file->UserData);
        bytes->insert(bytes->end(), data, data + length);
        return length;
      },
      &error);
  GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 2, 0, map);
  for (const auto& frame : frames) {
    if (frame.delayCentiseconds) {
      GraphicsControlBlock control{frame.disposal, false, *frame.delayCentiseconds, frame.transparent};
      GifByteType extension[4];
      std::size_t length = EGifGCBToExtension(&control, extension);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
    }
    EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, false, nullptr);
    auto rows = frame.indices;
    for (int y = 0; y < frame.height; ++y) EGifPutLine(gif, rows.data() + y * frame.width, frame.width);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// A width x height GIF whose frame k has the delay delays[k] (centiseconds)
// and is painted all in colour k % 4, so each frame can be told apart.
inline std::vector<std::uint8_t> writeTimedGif(const std::vector<int>& delays, int width = 2, int height = 2) {
  std::vector<GifFrame> frames;
  for (std::size_t k = 0; k < delays.size(); ++k)
    frames.push_back(
        {0, 0, width, height,
         std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), static_cast<std::uint8_t>(k % 4)),
         delays[k]});
  return writeGif(width, height, frames);
}

}  // namespace talvik::test
