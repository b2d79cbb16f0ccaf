/*
 * Tests the offline banner through the status bar manager, which shows and hides it by identifier.
 * Once shown, the banner stays for at least 1.5 s: an earlier hide is kept pending until that time
 * is over, and a new show cancels it. The fixture moves virtual time, so the tests can look at
 * exact moments without waiting. The results depend on the order and spacing of the show, advance
 * and hide calls.
 */
#include <cmath>

#include "Talvik/ui/kit/NoInternetView.hpp"
#include "Talvik/ui/kit/StatusBarManager.hpp"
#include "tests/ui/kit/KitTestSupport.hpp"

namespace talvik::testing {
namespace {

// The offline banner registered with a manager, on virtual time.
class NoInternetViewTest : public KitTest {
protected:
  NoInternetViewTest() {
    screen->addSubview(table);
    manager->setup(screen, table, *screen->safeAreaLayoutGuide());
    // Makes the banner known to the manager, which the tests then address only by its identifier.
    manager->registerStatusBar(banner);
  }

  // Being in the stack is not enough, since an arranged subview can still be hidden.
  bool onScreen() const {
    const auto& arranged = manager->stackView()->arrangedSubviews();
    return std::find(arranged.begin(), arranged.end(), banner) != arranged.end() && !banner->isHidden();
  }

  // Moves virtual time to `at` seconds after the start.
  void advanceTo(double at) {
    // Rounding to whole nanoseconds keeps a time such as 1.45 s from falling just short through
    // floating-point error. The clock moves by the difference from now, so `at` must not lie in
    // the past.
    clock.advance(platform::dispatch::Duration(std::llround(at * 1e9)) - clock.now());
    settle();
  }

  std::shared_ptr<ui::View> screen = ui::View::make(ui::Rect::make(0, 0, 390, 844));
  std::shared_ptr<ui::View> table = ui::View::make();
  std::shared_ptr<StatusBarManager> manager = std::make_shared<StatusBarManager>();
  std::shared_ptr<NoInternetView> banner = std::make_shared<NoInternetView>();
};

TEST_F(NoInternetViewTest, LooksLikeAnOfflineNotice) {
  EXPECT_EQ(banner->identifier(), "NoInternetView");
  EXPECT_EQ(banner->priority(), StatusBarPriority::low);
  EXPECT_EQ(banner->backgroundColor(), ui::Color::rgba(0xF9 / 255.0, 0xEF / 255.0, 0x94 / 255.0));
  EXPECT_EQ(banner->infoLabel()->text(), "You seem to be offline, please check your internet connection");
  EXPECT_EQ(banner->infoLabel()->textColor(), ui::Color::black().withAlpha(0.7));
  EXPECT_EQ(banner->infoLabel()->numberOfLines(), 0);
  ASSERT_TRUE(banner->iconView()->image());
  EXPECT_EQ(banner->iconView()->image()->provenance().name, "icon_no_connection");
}

TEST_F(NoInternetViewTest, AHideBeforeTheMinimumTimeWaitsForTheRestOfIt) {
  struct Case {
    double hideAt;
    double hiddenAt;  // when the banner leaves the stack
  };
  // A hide waits for what is left of 1.5 s, but at least 0.1 s if anything is left. At 0.4 there
  // is 1.1 to go, which gives 1.5; at 1.45 the remaining 0.05 is raised to 0.1, which gives 1.55;
  // at 2.0 nothing is left and the banner goes at once.
  const Case cases[] = {
      {0.4, 1.5},
      {1.45, 1.55},  // never sooner than 0.1 s after the request
      {2.0, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hideAt);
    // The clock runs on from case to case, so each case measures from its own start.
    const double start = platform::dispatch::toSeconds(clock.now());
    manager->show("NoInternetView");
    ASSERT_TRUE(onScreen());
    advanceTo(start + c.hideAt);
    manager->hide("NoInternetView");
    if (c.hiddenAt > c.hideAt) {
      EXPECT_TRUE(onScreen());
      EXPECT_TRUE(banner->hasPendingHide());
      // One millisecond early the banner must still be there, which pins the moment of the hide
      // from both sides.
      advanceTo(start + c.hiddenAt - 0.001);
      EXPECT_TRUE(onScreen());
      advanceTo(start + c.hiddenAt);
    }
    EXPECT_FALSE(onScreen());
    EXPECT_FALSE(banner->shouldBeVisible());
    EXPECT_FALSE(banner->hasPendingHide());
    EXPECT_TRUE(manager->contentTopToSafeAreaConstraint()->isActive());
    advance(5);
  }
}

TEST_F(NoInternetViewTest, TheDeferredHideRebuildsTheStackThroughTheManager) {
  manager->show("NoInternetView");
  advance(0.4);
  // Drops the lines logged by the show, so that only those of the hide are compared.
  console.clear();
  manager->hide("NoInternetView");
  advance(1.1);
  // The visibility is updated twice. The first update, at the request, still lists the banner
  // because its hide is deferred; the second comes when 0.4 + 1.1 = 1.5 s are reached and finds
  // none.
  EXPECT_EQ(console.lines(),
            (std::vector<std::string>{"StatusBarManager: Request to hide by identifier: NoInternetView",
                                      "StatusBarManager: Hiding status bar: NoInternetView",
                                      "StatusBarManager: Updating visibility. Visible status bars: "
                                      "[\"NoInternetView\"]",
                                      "StatusBarManager: Updating visibility. Visible status bars: []",
                                      "NoInternetView: Will hide"}));
  EXPECT_EQ(banner->alpha(), 0.0);
}

TEST_F(NoInternetViewTest, AShowWhileAHideWaitsCancelsItAndRestartsTheMinimumTime) {
  manager->show("NoInternetView");
  advance(0.5);
  manager->hide("NoInternetView");
  advance(0.3);
  manager->show("NoInternetView");  // at 0.8
  EXPECT_FALSE(banner->hasPendingHide());
  // A show that cancels a waiting hide renews the show time, unlike a repeated show with no hide
  // pending.
  EXPECT_EQ(banner->lastShowTime(), platform::dispatch::seconds(0.8));
  // Moves to 2.8, past both the old hide at 1.5 and the new minimum, which ends at 0.8 + 1.5 =
  // 2.3. The next hide therefore takes effect at once.
  advance(2.0);
  EXPECT_TRUE(onScreen());  // the old hide (due at 1.5) did nothing

  manager->hide("NoInternetView");  // at 2.8, long after the second show
  EXPECT_FALSE(onScreen());
}

TEST_F(NoInternetViewTest, AHideThatWaitsCountsFromTheSecondShowNotTheFirst) {
  manager->show("NoInternetView");
  advance(0.5);
  manager->hide("NoInternetView");
  advance(0.3);
  manager->show("NoInternetView");  // at 0.8
  advance(0.2);
  manager->hide("NoInternetView");  // at 1.0: 0.2 s after the second show
  // Stops at 2.29, just before the hide is due. Counted from the first show it would have come at
  // 1.5.
  advance(1.29);
  EXPECT_TRUE(onScreen());
  advance(0.01);  // 2.3 = 0.8 + 1.5
  EXPECT_FALSE(onScreen());
}

TEST_F(NoInternetViewTest, RepeatedRequestsChangeNothing) {
  manager->hide("NoInternetView");  // never shown: the flag stays unset
  EXPECT_FALSE(banner->shouldBeVisible());
  EXPECT_FALSE(banner->lastShowTime());
  EXPECT_FALSE(banner->hasPendingHide());

  manager->show("NoInternetView");
  advance(1.0);
  manager->show("NoInternetView");  // the show time is not renewed
  // Still the time of the first show, so the hide at 1.0 has only 0.5 s left to wait and the
  // banner is gone at 1.5.
  EXPECT_EQ(banner->lastShowTime(), platform::dispatch::seconds(0));
  manager->hide("NoInternetView");
  advance(0.5);
  EXPECT_FALSE(onScreen());
}

TEST_F(NoInternetViewTest, AReleasedBannerDropsItsPendingHide) {
  manager->show("NoInternetView");
  manager->hide("NoInternetView");
  ASSERT_TRUE(banner->hasPendingHide());
  std::weak_ptr<NoInternetView> weak = banner;
  // The manager and the screen are released along with the fixture's own pointer, as they may hold
  // the banner too. That the weak pointer then expires shows that the pending hide does not keep
  // the banner alive.
  manager.reset();
  screen.reset();
  banner.reset();
  EXPECT_TRUE(weak.expired());
  advance(2);  // nothing fires into a freed banner
}

}  // namespace
}  // namespace talvik::testing
