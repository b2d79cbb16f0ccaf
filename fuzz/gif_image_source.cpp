// Feeds arbitrary bytes to the image source (GIF through giflib, PNG and
// JPEG) and decodes every frame in order and out of order.
#include "platform/ui/ImageSource.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Small limits keep each run fast while still reaching every check.
  const ui::ImageSource::Limits limits{.maxCanvasPixels = 1 << 20, .maxFrames = 64, .maxTotalFramePixels = 1 << 22};
  auto source = ui::ImageSource::create({data, size}, limits);
  if (!source) return 0;
  (void)source->type();
  const std::size_t count = source->count();
  for (std::size_t i = 0; i < count; ++i) {
    (void)source->properties(i);
    (void)source->bitmap(i);
  }
  if (count > 1) (void)source->bitmap(count / 2);
  (void)source->bitmap(count);
  return 0;
}
