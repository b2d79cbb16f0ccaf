/*
 * Checks how one image view plays an animated GIF: setting it up, stepping through its slots,
 * counting loops, pausing off screen and giving way to other pictures. The playback tests set a
 * GIF on a view, which registers the view with the fixture's manager, then call tick(), one call
 * standing for one screen refresh. They read back the playback state, the picture shown and the
 * words the delegate heard. No real time passes, so the counts are exact: a slot lasts
 * displayRefreshFactor ticks and a loop lasts that many ticks for every slot.
 */
#include "gif/GifImageView.hpp"

#include <gmock/gmock.h>

#include "tests/gif/GifTestSupport.hpp"

namespace gif::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Three frames of 0.1, 0.1 and 0.2 s: slots of 6 refreshes showing frames 0, 1, 2, 2.
const std::vector<int> fourSlots{10, 10, 20};

class GifImageViewTest : public GifViewTest {};

TEST_F(GifImageViewTest, SettingAGifPreparesFrameZeroAndRegisters) {
  auto view = onScreenView();
  setGifImage(*view, gifImage(fourSlots), manager, -1);
  const GifPlayback& playback = playbackOf(*view);
  EXPECT_EQ(colourOf(playback.currentImage), 0);
  EXPECT_TRUE(playback.displaying);
  EXPECT_TRUE(isAnimatingGif(*view));
  EXPECT_EQ(playback.loopCount, -1);
  EXPECT_EQ(playback.animationManager, manager);
  EXPECT_TRUE(manager->containsImageView(*view));
  EXPECT_TRUE(manager->timer());
  // The cache is filled during the set-up call, before any tick, and holds one entry per slot, so
  // three frames in four slots give a count of 4.
  EXPECT_TRUE(playback.cacheFilled);  // plays forever, within the limit
  EXPECT_EQ(playback.frameCache->count(), 4u);
  EXPECT_THAT(delegate->take(), ElementsAre("start"));
  EXPECT_EQ(view->image(), nullptr);  // shown by the first tick
}

TEST_F(GifImageViewTest, SlotsOfOneFrameShareOneDecodedImageInTheCache) {
  auto view = onScreenView();
  setGifImage(*view, gifImage(fourSlots), manager, -1);
  const auto& cache = *playbackOf(*view).frameCache;
  ASSERT_EQ(cache.count(), 4u);
  // The 0.2 s frame covers slots 2 and 3. The two entries must be the same image object, so a long
  // frame is decoded once however many slots it fills.
  EXPECT_EQ(cache.object(2), cache.object(3));  // both show frame 2
  EXPECT_NE(cache.object(1), cache.object(2));
}

TEST_F(GifImageViewTest, EachSlotIsShownForItsRefreshesOneTickAfterItWasPrepared) {
  // Loop count -1 fills the frame cache and 3 does not, so the same 31 ticks run through both ways
  // of getting a frame and must look the same on screen.
  for (std::int64_t loopCount : {-1, 3}) {  // with and without a frame cache
    SCOPED_TRACE(loopCount);
    auto view = onScreenView();
    setGifImage(*view, gifImage(fourSlots), manager, loopCount);
    EXPECT_EQ(playbackOf(*view).cacheFilled, loopCount == -1);
    std::vector<int> shown;
    for (int i = 0; i < 31; ++i) {
      tick();
      shown.push_back(shownFrame(*view));
    }
    // Tick 1 shows the frame prepared at set-up and ticks 2 to 7 show slot 0, which makes seven
    // zeros. Slots 1, 2, 3 and then 0 again follow with 6 ticks each: 7 + 24 = 31.
    std::vector<int> expected(7, 0);  // the set-up frame, then slot 0
    for (int frame : {1, 2, 2, 0}) expected.insert(expected.end(), 6, frame);
    EXPECT_THAT(shown, ElementsAreArray(expected));
    // The index runs ahead of the screen. It moves every 6 ticks, so after 30 ticks it has moved 5
    // times, 5 mod 4 = 1, while tick 31 still shows slot 0.
    EXPECT_EQ(currentFrameIndex(*view), 1);
    // A registered view would go on being ticked beside the next one, and both report to the same
    // delegate, so each pass ends by emptying the manager.
    manager->clear();
  }
}

TEST_F(GifImageViewTest, LoopCountsEndPlaybackWithTheirDelegateCalls) {
  // One loop of fourSlots takes 4 slots x 6 refreshes = 24 ticks, so three loops take 72. The last
  // loop is reported as "stop" in place of "loop", and a loopCount of -1 is not counted down.
  const struct {
    const char* name;
    std::vector<int> centiseconds;
    std::int64_t loopCount;
    int ticks;
    std::vector<std::string> events;
    std::int64_t loopsLeft;
    bool displaying;
  } cases[] = {
      {"one loop", fourSlots, 1, 24, {"stop"}, 0, false},
      {"three loops", fourSlots, 3, 72, {"loop", "loop", "stop"}, 0, false},
      {"forever", fourSlots, -1, 48, {"loop", "loop"}, -1, true},
      {"one slot forever loops every 6 ticks", {10}, -1, 18, {"loop", "loop", "loop"}, -1, true},
      {"none: frame 0 stays", fourSlots, 0, 1, {}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = onScreenView();
    setGifImage(*view, gifImage(c.centiseconds), manager, c.loopCount);
    // Drops the "start" heard during set-up, so the events compared below come from ticks alone.
    delegate->take();
    tick(c.ticks);
    EXPECT_EQ(delegate->take(), c.events);
    EXPECT_EQ(playbackOf(*view).loopCount, c.loopsLeft);
    EXPECT_EQ(playbackOf(*view).displaying, c.displaying);
    if (!c.displaying) {
      const int last = shownFrame(*view);
      // 100 ticks would be more than four further loops of 24, so a view that had not really ended
      // would report something or change its frame here.
      tick(100);
      EXPECT_THAT(delegate->take(), IsEmpty());
      EXPECT_FALSE(playbackOf(*view).displaying);
      EXPECT_EQ(shownFrame(*view), last);
    }
    manager->clear();
  }
}

TEST_F(GifImageViewTest, NoLoopLeftStaysSoWhenTheOnlySlotWrapsAtOnce) {
  // 0.02 s at level 1 takes one slot of one refresh: the slot wraps on the
  // first tick. A view that was to play no loop must not count down to -1 and play forever.
  auto image = gifImage({2}, LevelOfIntegrity::highestNoFrameSkipping);
  // Both values are the premise of the test. With a second slot or a longer one, the first tick
  // would not wrap and the countdown from 0 would not be reached.
  ASSERT_EQ(gifImageInfo(*image)->displayRefreshFactor, 1);
  ASSERT_EQ(gifImageInfo(*image)->imageCount, 1);
  auto view = onScreenView();
  setGifImage(*view, image, manager, 0);
  delegate->take();
  tick(10);
  // The slot wraps with no loop left, which is reported as one "stop". The nine ticks after it add
  // nothing, and the count stays at 0.
  EXPECT_THAT(delegate->take(), ElementsAre("stop"));
  EXPECT_EQ(playbackOf(*view).loopCount, 0);
  EXPECT_FALSE(playbackOf(*view).displaying);
}

TEST_F(GifImageViewTest, LeavingTheScreenPausesAndDropsTheCacheThenPlaysOnFromTheSameSlot) {
  // Two ways off the screen that keep the view in its window: hiding it, and moving its frame to y
  // = 5000, outside the screen's bounds.
  const struct {
    const char* name;
    std::function<void(ui::ImageView&)> leave, comeBack;
  } ways[] = {
      {"hidden", [](ui::ImageView& v) { v.setHidden(true); }, [](ui::ImageView& v) { v.setHidden(false); }},
      {"scrolled away",
       [](ui::ImageView& v) {
         v.setFrame({{0, 5000}, {100, 100}});
       },
       [](ui::ImageView& v) {
         v.setFrame({{10, 10}, {100, 100}});
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    auto view = onScreenView();
    setGifImage(*view, gifImage(fourSlots), manager, -1);
    tick(8);
    // The index moved from 0 to 1 at tick 6, so tick 8 leaves the view part of the way through
    // slot 1.
    ASSERT_EQ(currentFrameIndex(*view), 1);
    way.leave(*view);
    tick();
    EXPECT_FALSE(playbackOf(*view).displaying);
    EXPECT_FALSE(playbackOf(*view).cacheFilled);
    EXPECT_EQ(playbackOf(*view).frameCache->count(), 0u);
    const std::int64_t slot = currentFrameIndex(*view);
    tick(30);
    EXPECT_EQ(currentFrameIndex(*view), slot);
    // Being off screen only pauses. The view has to stay registered, because it is a later tick
    // that finds it visible again and refills the cache.
    EXPECT_TRUE(manager->containsImageView(*view));

    way.comeBack(*view);
    tick();
    EXPECT_TRUE(playbackOf(*view).displaying);
    EXPECT_TRUE(playbackOf(*view).cacheFilled);
    EXPECT_EQ(playbackOf(*view).frameCache->count(), 4u);
    tick(12);
    // Twelve ticks at 6 refreshes a slot are two steps, here from slot 1 to slot 3. A restart from
    // slot 0 would end elsewhere.
    EXPECT_EQ(currentFrameIndex(*view), (slot + 2) % 4);
    manager->clear();
  }
}

TEST_F(GifImageViewTest, ARemovedViewLeavesTheManagerAtTheNextTick) {
  auto view = onScreenView();
  setGifImage(*view, gifImage(fourSlots), manager, -1);
  tick(3);
  view->removeFromSuperview();
  tick();  // still displaying: steps once more and stops
  EXPECT_FALSE(playbackOf(*view).displaying);
  tick();
  EXPECT_FALSE(manager->containsImageView(*view));
}

TEST_F(GifImageViewTest, SlotsCanBeShownByIndexAndDelta) {
  auto view = onScreenView();
  setGifImage(*view, gifImage(fourSlots), manager, -1);
  const struct {
    std::int64_t from, delta, to;
    // Indices wrap in both directions: 0 - 1 gives 3, 0 + 9 gives 1, 2 - 6 gives 0 and 3 + 4 gives
    // 3. The plain % operator would leave -1 and -4 at or below zero, so the negative rows matter.
    // Slot 3 shows frame 2.
    int frame;
  } moves[] = {{0, -1, 3, 2}, {0, 9, 1, 1}, {2, -6, 0, 0}, {3, 4, 3, 2}};
  for (const auto& move : moves) {
    showFrameAtIndex(*view, move.from);
    showFrameForIndexDelta(*view, move.delta);
    EXPECT_EQ(currentFrameIndex(*view), move.to) << move.from << " + " << move.delta;
    EXPECT_EQ(colourOf(playbackOf(*view).currentImage), move.frame);
  }
  EXPECT_EQ(colourOf(frameAtIndex(*view, 3)), 2);
  // An index outside the slots gives an empty image, not a null pointer, so the result can be
  // dereferenced.
  for (std::int64_t outside : {-1, 4, 100}) EXPECT_TRUE(frameAtIndex(*view, outside)->isEmpty()) << outside;

  auto plain = ui::ImageView::make();
  showFrameForIndexDelta(*plain, 1);
  EXPECT_EQ(currentFrameIndex(*plain), 0);
  EXPECT_TRUE(frameAtIndex(*plain, 0)->isEmpty());
}

TEST_F(GifImageViewTest, AStillFallbackEndsThePlaybackSoNoTickPaintsOverIt) {
  auto view = onScreenView();
  auto playing = gifImage(fourSlots);
  // The 2 x 2 test GIF is estimated at 0, so a visible size is set before registration. Only then
  // can the test see it leave the total again.
  attachedGifImageInfo(*playing).imageSize = 7;
  setGifImage(*view, playing, manager, -1);
  tick(10);
  ASSERT_EQ(manager->totalGifSize(), 7);

  // At level 0 a GIF of short frames gets no slot: it shows as the still picture of its bytes.
  auto noSlots = gifImage({10, 10, 20}, 0.0f);
  ASSERT_EQ(gifImageInfo(*noSlots)->imageCount, 0);
  setGifImage(*view, noSlots, manager, -1);
  auto still = view->image();
  ASSERT_TRUE(still);
  EXPECT_EQ(gifImageInfo(*still), nullptr);
  EXPECT_FALSE(manager->containsImageView(*view));
  EXPECT_EQ(manager->totalGifSize(), 0);
  // The playback must let go of the old GIF as well as leave the manager; a remaining currentImage
  // could be painted over the still picture by a tick.
  EXPECT_EQ(playbackOf(*view).gifImage, nullptr);
  EXPECT_EQ(playbackOf(*view).currentImage, nullptr);
  tick(10);
  EXPECT_EQ(view->image(), still);
}

TEST_F(GifImageViewTest, SetImageTakesGifsAndShowsAnythingElseAsItIs) {
  auto view = onScreenView();
  setImage(*view, gifImage(fourSlots), manager, -1);
  EXPECT_TRUE(manager->containsImageView(*view));

  auto picture = ui::Image::placeholder({5, 5});
  setImage(*view, picture, manager, -1);
  EXPECT_FALSE(manager->containsImageView(*view));
  tick(3);
  EXPECT_EQ(view->image(), picture);
}

TEST_F(GifImageViewTest, ClearDropsTheGifButKeepsTheRegistration) {
  auto view = onScreenView();
  auto image = gifImage(fourSlots);
  setGifImage(*view, image, manager, -1);
  tick(2);
  clear(*view);
  const GifPlayback& playback = playbackOf(*view);
  EXPECT_EQ(playback.gifImage, nullptr);
  EXPECT_EQ(playback.currentImage, nullptr);
  EXPECT_EQ(playback.animationManager, nullptr);
  EXPECT_EQ(playback.frameCache->count(), 0u);
  EXPECT_EQ(view->image(), nullptr);
  // The test holds this image too, so the check shows that clear() empties the source inside the
  // image itself and does not merely drop the view's reference.
  EXPECT_FALSE(gifImageInfo(*image)->imageSource);
  EXPECT_TRUE(manager->containsImageView(*view));
  EXPECT_EQ(playback.loopCount, -1);
  EXPECT_TRUE(playback.gifAnimating);
}

TEST_F(GifImageViewTest, OnScreenMeansVisibleInAWindowAndMeetingTheScreen) {
  auto view = onScreenView();
  EXPECT_TRUE(isDisplayedInScreen(*view, view.get()));
  EXPECT_FALSE(isDisplayedInScreen(*view, nullptr));
  // The frame ends exactly at (0, 0). Sharing a corner without any common area does not count as
  // being on screen.
  view->setFrame({{-100, -100}, {100, 100}});  // only touches the screen's corner
  EXPECT_FALSE(isDisplayedInScreen(*view, view.get()));
  view->setFrame({{380, 0}, {100, 100}});  // partly on screen
  EXPECT_TRUE(isDisplayedInScreen(*view, view.get()));
  view->setHidden(true);
  EXPECT_FALSE(isDisplayedInScreen(*view, view.get()));

  // Its frame would lie on the screen, but the view is in no window, which alone makes it both not
  // displayed and discarded.
  auto detached = ui::ImageView::make({{0, 0}, {100, 100}});
  EXPECT_FALSE(isDisplayedInScreen(*detached, detached.get()));
  EXPECT_TRUE(isDiscarded(detached.get()));
  EXPECT_TRUE(isDiscarded(nullptr));
  EXPECT_FALSE(isDiscarded(view.get()));
}

TEST_F(GifImageViewTest, ConvenienceViewsPlayAtOnce) {
  // This view was never added to a window, yet it is registered and animating as soon as it is
  // returned.
  auto view = imageViewWithGifImage(gifImage(fourSlots), manager, 2);
  EXPECT_TRUE(manager->containsImageView(*view));
  EXPECT_EQ(playbackOf(*view).loopCount, 2);
  EXPECT_TRUE(isAnimatingGif(*view));
  stopAnimatingGif(*view);
  EXPECT_FALSE(isAnimatingGif(*view));
}

}  // namespace
}  // namespace gif::test
