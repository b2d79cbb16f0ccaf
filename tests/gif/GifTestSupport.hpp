#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gif/GifImageView.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/graphics/Screen.hpp"
#include "platform/ui/app/Window.hpp"
#include "tests/support/GifWriter.hpp"

namespace gif::test {

// Writes what it hears as short words: "start", "loop", "stop", "finish",
// "fail <description>".
class RecordingDelegate : public GifDelegate {
public:
  void gifDidStart(ui::ImageView&) override { events.push_back("start"); }
  void gifDidLoop(ui::ImageView&) override { events.push_back("loop"); }
  void gifDidStop(ui::ImageView&) override { events.push_back("stop"); }
  void gifURLDidFinish(ui::ImageView&) override { events.push_back("finish"); }
  void gifURLDidFail(ui::ImageView&, const platform::URL&, const std::optional<GifLoadError>& error) override {
    events.push_back("fail " + (error ? localizedDescription(*error) : std::string("without error")));
  }
  std::vector<std::string> take() { return std::exchange(events, {}); }

  std::vector<std::string> events;
};

// Virtual time, a window the size of the screen and a manager of its own per test.
class GifViewTest : public ::testing::Test {
protected:
  void TearDown() override {
    manager->clear();  // views and manager hold each other until then
    clock.runUntilIdle();
    ui::Screen::main().reset();
  }

  // An image view of 100 x 100 points on screen, with a recording delegate.
  std::shared_ptr<ui::ImageView> onScreenView() {
    auto view = ui::ImageView::make({{10, 10}, {100, 100}});
    window->addSubview(view);
    attachedGifPlayback(*view)->delegate = delegate;
    return view;
  }

  // A 2 x 2 GIF whose frame k is painted in colour k % 4, with the delays in centiseconds.
  static std::shared_ptr<ui::Image> gifImage(const std::vector<int>& centiseconds,
                                             float level = LevelOfIntegrity::defaultLevel) {
    auto result = imageWithGifData(talvik::test::writeTimedGif(centiseconds), level);
    EXPECT_FALSE(result.error);
    return result.image;
  }

  void tick(int count = 1) {
    for (int i = 0; i < count; ++i) manager->updateImageView();
  }

  // The colour index (0 red, 1 green, 2 blue, 3 white) of an image, -1 for none.
  static int colourOf(const std::shared_ptr<ui::Image>& image) {
    if (!image || !image->bitmap() || image->bitmap()->isEmpty()) return -1;
    const std::uint8_t* pixel = image->bitmap()->pixel(0, 0);
    if (pixel[0] == 255 && pixel[1] == 255) return 3;
    return pixel[0] == 255 ? 0 : pixel[1] == 255 ? 1 : pixel[2] == 255 ? 2 : -1;
  }
  static int shownFrame(const ui::ImageView& view) { return colourOf(view.image()); }

  static GifPlayback& playbackOf(ui::ImageView& view) { return *attachedGifPlayback(view); }

  platform::dispatch::VirtualClock clock;
  std::shared_ptr<ui::Window> window = ui::Window::make();
  std::shared_ptr<GifManager> manager = GifManager::make(50);
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

}  // namespace gif::test
