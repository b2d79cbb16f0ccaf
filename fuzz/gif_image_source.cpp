// Feeds arbitrary bytes to the image source (GIF through giflib, PNG and
// JPEG), decodes every frame in order and out of order, then runs the GIF
// timing decoder on the source: frame delays, display order at every level of
// integrity on 60 and 120 Hz screens, and the memory estimate.
#include "gif/GifTiming.hpp"
#include "gif/LevelOfIntegrity.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/ImageSource.hpp"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <variant>

namespace {

void decodeTiming(const ui::ImageSource& source) {
  auto delays = gif::frameDelays(source);
  if (!std::holds_alternative<std::vector<float>>(delays)) return;
  const auto firstFrame = source.image(0);
  for (float level : {gif::LevelOfIntegrity::highestNoFrameSkipping, gif::LevelOfIntegrity::defaultLevel,
                      gif::LevelOfIntegrity::lowForManyGifs, gif::LevelOfIntegrity::lowForTooManyGifs,
                      gif::LevelOfIntegrity::superLowForSlideShow}) {
    for (int framesPerSecond : {60, 120}) {
      auto order = gif::displayOrder(std::get<std::vector<float>>(delays), level, framesPerSecond);
      const auto* slots = std::get_if<gif::DisplayOrder>(&order);
      if (!slots) continue;
      // Every slot names a frame of the source, and a loop never exceeds the cap.
      if (!slots->imageCount || *slots->imageCount > gif::maximumSlotCount) std::abort();
      if (slots->displayOrder.size() > static_cast<std::size_t>(std::max<std::int64_t>(*slots->imageCount, 0)))
        std::abort();
      for (auto frame : slots->displayOrder)
        if (frame < 0 || static_cast<std::size_t>(frame) >= source.count()) std::abort();
      if (firstFrame) (void)gif::memoryEstimate(firstFrame->size(), *slots->imageCount);
    }
  }
}

}  // namespace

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
  decodeTiming(*source);
  return 0;
}
