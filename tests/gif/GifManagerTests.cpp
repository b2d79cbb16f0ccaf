/*
 * Checks the manager that drives many GIF views from one display link and decides whether they may
 * cache their frames. Views enter through setGifImage, which adds the GIF's estimate to
 * totalGifSize; as that total crosses the memory limit, the caches of the registered views are
 * dropped or refilled. Most of the ticking is done by direct calls, and the last two tests let the
 * virtual clock fire the link itself. A view leaves when it is deleted, taken over by another
 * manager, found outside a window by a tick, or cleared with the rest.
 */
#include "gif/GifManager.hpp"

#include <gmock/gmock.h>

#include "tests/gif/GifTestSupport.hpp"

namespace gif::test {
namespace {

class GifManagerTest : public GifViewTest {
protected:
  // A one-slot GIF whose estimate is `size`.
  static std::shared_ptr<ui::Image> sizedGif(std::int64_t size) {
    auto image = gifImage({10});
    // The estimate is overwritten because a 2 x 2 GIF truncates to 0. It has to be done before the
    // image is set on a view, since registration is what adds it to the total.
    attachedGifImageInfo(*image).imageSize = size;
    return image;
  }
  // An on-screen view playing such a GIF.
  std::shared_ptr<ui::ImageView> playing(std::int64_t size, std::int64_t loopCount = -1) {
    auto view = onScreenView();
    setGifImage(*view, sizedGif(size), manager, loopCount);
    return view;
  }
};

TEST_F(GifManagerTest, TheDefaultManagerAllowsFiftyAndCaches) {
  // With no default set, the next call makes a fresh one and later calls return that same object.
  // The reset at the end keeps it from reaching other tests.
  GifManager::setDefaultManager(nullptr);
  auto shared = GifManager::defaultManager();
  EXPECT_EQ(shared->memoryLimit(), 50);
  EXPECT_TRUE(shared->haveCache());
  EXPECT_EQ(shared->totalGifSize(), 0);
  EXPECT_FALSE(shared->timer());
  EXPECT_EQ(GifManager::defaultManager(), shared);
  GifManager::setDefaultManager(nullptr);
}

TEST_F(GifManagerTest, AddingAViewTwiceOnlyRestartsTheDisplayLink) {
  auto view = playing(10);
  manager->stopTimer();
  EXPECT_FALSE(manager->timer());
  // The false result means the view was already registered: its 10 is not added again, but the
  // stopped link is started.
  EXPECT_FALSE(manager->addImageView(view));
  EXPECT_EQ(manager->totalGifSize(), 10);
  EXPECT_EQ(manager->displayViews().size(), 1u);
  EXPECT_TRUE(manager->timer());
}

TEST_F(GifManagerTest, ANewGifReplacesTheOldEstimateInTheOneManagerThatDrivesTheView) {
  auto view = playing(10);
  stopAnimatingGif(*view);
  setGifImage(*view, sizedGif(25), manager, -1);
  // The old 10 is taken off before the 25 is added; adding alone would give 35.
  EXPECT_EQ(manager->totalGifSize(), 25);
  EXPECT_EQ(manager->displayViews().size(), 1u);
  EXPECT_FALSE(isAnimatingGif(*view));  // registered already: its flags stay
  manager->deleteImageView(*view);
  EXPECT_EQ(manager->totalGifSize(), 0);

  setGifImage(*view, sizedGif(10), manager, -1);
  auto other = GifManager::make(50);
  setGifImage(*view, sizedGif(5), other, -1);
  EXPECT_FALSE(manager->containsImageView(*view));
  EXPECT_EQ(manager->totalGifSize(), 0);
  EXPECT_TRUE(other->containsImageView(*view));
  EXPECT_EQ(other->totalGifSize(), 5);
  // TearDown clears only the fixture's manager, and a manager and its views hold each other, so
  // this one has to be cleared here.
  other->clear();
}

TEST_F(GifManagerTest, TheMemoryLimitDecidesWhetherViewsCache) {
  auto first = playing(30);
  EXPECT_TRUE(manager->haveCache());
  EXPECT_TRUE(playbackOf(*first).cacheFilled);

  auto second = playing(30);
  EXPECT_EQ(manager->totalGifSize(), 60);
  // 30 + 30 = 60 is over the limit of 50. The first view loses the cache it had already filled,
  // not just the newcomer.
  EXPECT_FALSE(manager->haveCache());
  for (const auto& view : {first, second}) {
    EXPECT_FALSE(playbackOf(*view).cacheFilled);
    EXPECT_EQ(playbackOf(*view).frameCache->count(), 0u);
  }

  manager->deleteImageView(*first);
  EXPECT_EQ(manager->totalGifSize(), 30);
  EXPECT_TRUE(manager->haveCache());
  // With the total back at 30 the remaining view refills its cache inside the delete call, without
  // waiting for a tick.
  EXPECT_TRUE(playbackOf(*second).cacheFilled);

  auto third = playing(20);  // exactly at the limit
  EXPECT_EQ(manager->totalGifSize(), 50);
  EXPECT_TRUE(manager->haveCache());
}

TEST_F(GifManagerTest, OnlyViewsPlayingForeverOrFiveLoopsCache) {
  const struct {
    std::int64_t loopCount;
    // The boundary is at five loops: 4 does not cache and 5 does, while -1 counts as endless. The
    // six views add up to an estimate of 6, so the limit of 50 plays no part.
    bool caches;
  } cases[] = {{-1, true}, {5, true}, {6, true}, {4, false}, {3, false}, {1, false}};
  for (const auto& c : cases) {
    auto view = playing(1, c.loopCount);
    EXPECT_EQ(manager->hasCache(*view), c.caches) << c.loopCount;
    EXPECT_EQ(playbackOf(*view).cacheFilled, c.caches) << c.loopCount;
    playbackOf(*view).displaying = false;
    EXPECT_FALSE(manager->hasCache(*view)) << "not displaying, " << c.loopCount;
  }
}

TEST_F(GifManagerTest, AStoppedViewKeepsItsFrameWhileInAWindowAndLeavesOnceRemoved) {
  auto view = playing(4);
  tick(2);
  stopAnimatingGif(*view);
  const auto frame = playbackOf(*view).currentImage;
  tick(20);
  EXPECT_TRUE(manager->containsImageView(*view));
  EXPECT_EQ(view->image(), frame);

  view->removeFromSuperview();
  tick();
  EXPECT_FALSE(manager->containsImageView(*view));
  EXPECT_EQ(manager->totalGifSize(), 0);
  // The tick that drops the last view leaves the link running; it is the following tick, finding
  // no view, that ends it.
  EXPECT_TRUE(manager->timer());
  tick();  // the first tick without views stops the link
  EXPECT_FALSE(manager->timer());
}

TEST_F(GifManagerTest, ClearForgetsEveryViewButKeepsTheMemoryTotal) {
  auto first = playing(30);
  auto second = playing(30);
  manager->clear();
  EXPECT_TRUE(manager->displayViews().empty());
  EXPECT_FALSE(manager->timer());
  // The total keeps what it had: the views were never subtracted.
  EXPECT_EQ(manager->totalGifSize(), 60);
  // Since 60 stays above the limit of 50, caching remains off although no view is left.
  EXPECT_FALSE(manager->haveCache());
  for (const auto& view : {first, second}) {
    EXPECT_EQ(playbackOf(*view).gifImage, nullptr);
    EXPECT_EQ(playbackOf(*view).animationManager, nullptr);
    EXPECT_EQ(view->image(), nullptr);
  }
}

TEST_F(GifManagerTest, TheDisplayLinkTicksEveryRefreshOfTheClock) {
  auto view = onScreenView();
  setGifImage(*view, gifImage({10, 10, 20}), manager, -1);
  ASSERT_TRUE(manager->timer());
  const auto refresh = platform::dispatch::seconds(manager->timer()->duration());
  clock.advance(refresh * 8);
  EXPECT_EQ(manager->timer()->tickCount(), 8u);
  EXPECT_EQ(shownFrame(*view), 1);

  // Stopping first lets the first of the two refreshes drop the view and the second end the link.
  // A view still displaying would need one more tick to leave.
  stopAnimatingGif(*view);
  view->removeFromSuperview();
  clock.advance(refresh * 2);
  EXPECT_FALSE(manager->timer());
}

TEST_F(GifManagerTest, A120HzScreenTicksTwiceAsOftenOverTwiceAsManyRefreshes) {
  // The rate is set before the GIF is made, because the slots are laid out for it: 0.1 s is 12
  // refreshes at 120 Hz, and 4 slots x 12 = 48 refreshes make the 0.4 s loop.
  ui::Screen::main().setMaximumFramesPerSecond(120);
  auto view = onScreenView();
  setGifImage(*view, gifImage({10, 10, 20}), manager, 1);
  EXPECT_EQ(gifImageInfo(*playbackOf(*view).gifImage)->displayRefreshFactor, 12);
  clock.advance(platform::dispatch::seconds(manager->timer()->duration()) * 48);  // 0.4 s: one loop
  EXPECT_THAT(delegate->take(), ::testing::ElementsAre("start", "stop"));
}

}  // namespace
}  // namespace gif::test
