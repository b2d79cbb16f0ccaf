// Decoding the timing of a 200-frame GIF (100 x 100 pixels, 0.05 s a frame)
// and one display-link tick of a view playing it, with its frames cached and
// with a frame decoded at every tick.

#include "bench/support/Figure.hpp"
#include "bench/support/RecordingReporter.hpp"
#include "gif/GifImageView.hpp"
#include "platform/ui/app/Window.hpp"
#include "tests/support/GifWriter.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const std::vector<std::uint8_t>& twoHundredFrames() {
  static const auto bytes = talvik::test::writeTimedGif(std::vector<int>(200, 5), 100, 100);
  return bytes;
}

void DecodeGif200Frames(benchmark::State& state) {
  const auto& bytes = twoHundredFrames();
  for (auto _ : state) {
    auto decoded = gif::imageWithGifData(bytes, gif::LevelOfIntegrity::defaultLevel);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// A view on screen playing the GIF forever; the manager is ticked by hand.
struct Player {
  explicit Player(std::int64_t memoryLimit) : manager(gif::GifManager::make(memoryLimit)) {
    window->addSubview(view);
    auto image = gif::imageWithGifData(twoHundredFrames(), gif::LevelOfIntegrity::defaultLevel).image;
    gif::setGifImage(*view, image, manager, -1);
    manager->stopTimer();
  }
  ~Player() { manager->clear(); }

  std::shared_ptr<ui::Window> window = ui::Window::make();
  std::shared_ptr<ui::ImageView> view = ui::ImageView::make({{0, 0}, {100, 100}});
  std::shared_ptr<gif::GifManager> manager;
};

void TickCachedFrames(benchmark::State& state) {
  Player player(50);
  if (!gif::attachedGifPlayback(*player.view)->cacheFilled) state.SkipWithError("the frames were not cached");
  for (auto _ : state) player.manager->updateImageView();
}

void TickDecodingEachFrame(benchmark::State& state) {
  Player player(0);  // no room for a cache
  for (auto _ : state) player.manager->updateImageView();
}

}  // namespace

BENCHMARK(DecodeGif200Frames)->Unit(benchmark::kMillisecond);
BENCHMARK(TickCachedFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(TickDecodingEachFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  const auto recorded = talvik::bench::runBenchmarks(argc, argv);
  if (!recorded) return 1;
  const auto& times = *recorded;
  const struct {
    const char* benchmark;
    const char* figure;
    const char* unit;
  } figures[] = {
      {"DecodeGif200Frames", "decode a 200-frame GIF (100 x 100)", "ms CPU"},
      {"TickCachedFrames", "tick a 200-frame GIF, frames cached", "us CPU"},
      {"TickDecodingEachFrame", "tick a 200-frame GIF, decoding the frame", "us CPU"},
  };
  for (const auto& figure : figures)
    if (times.count(figure.benchmark))
      talvik::bench::Figure{figure.figure, times.at(figure.benchmark), {}, figure.unit}.print();
  return 0;
}
