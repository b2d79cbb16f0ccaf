/*
 * Checks two signs of waiting: a row of three pulsing dots, and a dimming overlay with a spinner
 * that one shared Loader lays over a view or the key window. The dots are judged by the
 * constraints, colours and recorded animations of their layers, so no time has to pass for them.
 * The Loader tests do move the clock, because an overlay is removed at the end of its fade and not
 * when hide() is called. Since the Loader outlives each test, the fixture clears it afterwards.
 */
#include "Talvik/ui/kit/BubbleAnimationView.hpp"
#include "Talvik/ui/kit/Loader.hpp"
#include "platform/ui/controls/ActivityIndicatorView.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "platform/ui/controls/Label.hpp"
#include "tests/ui/kit/KitTestSupport.hpp"

namespace talvik::testing {
namespace {

using BubbleAnimationViewTest = KitTest;

TEST_F(BubbleAnimationViewTest, ThreeRoundDotsOfTheGivenSizeAndColour) {
  struct Case {
    std::shared_ptr<BubbleAnimationView> view;
    double size;
    ui::Color color;
  };
  // The first case gives no arguments and so pins down the defaults, black dots of size 8; the
  // second passes its own colour and size.
  const Case cases[] = {
      {std::make_shared<BubbleAnimationView>(), 8, ui::Color::black()},
      {std::make_shared<BubbleAnimationView>(ui::Color::systemRed(), 12, 10), 12, ui::Color::systemRed()},
  };
  for (const auto& c : cases) {
    auto& stack = *c.view->stackView();
    EXPECT_EQ(stack.spacing(), 4);
    EXPECT_EQ(stack.distribution(), ui::StackViewDistribution::fillEqually);
    ASSERT_EQ(stack.arrangedSubviews().size(), 3u);
    for (const auto& dot : c.view->typingBubbles()) {
      EXPECT_EQ(dot->backgroundColor(), c.color);
      EXPECT_EQ(dot->alpha(), 0.3);
      auto constraints = dot->constraints();
      ASSERT_EQ(constraints.size(), 2u);
      EXPECT_EQ(constraints[0]->constant(), c.size);
      // The dot gets its frame by hand because no surrounding layout gives it one. Laying it out
      // then sets the radius to half the size, 4 for a dot of 8 and 6 for one of 12, which makes
      // it round.
      dot->setFrame(ui::Rect::make(0, 0, c.size, c.size));
      dot->layoutIfNeeded();
      EXPECT_EQ(dot->layer()->cornerRadius(), c.size / 2);
    }
  }
}

TEST_F(BubbleAnimationViewTest, EachDotRisesInTurnInARepeatingOneSecondCycle) {
  auto view = std::make_shared<BubbleAnimationView>();
  // Hidden beforehand, so the check below proves that starting the animation also reveals the
  // view.
  view->setHidden(true);
  view->bounceDistance = 9;  // applies from the next start
  view->startAnimating();
  EXPECT_FALSE(view->isHidden());
  EXPECT_EQ(view->alpha(), 1);
  // The dots start 0.88 / 3 s apart, at 0, about 0.293 and about 0.587 s. All three fall within
  // the one-second cycle, which makes the movement run along the row.
  const double delays[] = {0, 0.88 / 3, 2 * 0.88 / 3};
  for (std::size_t index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    const auto* cycle = view->typingBubbles()[index]->layer()->animation("keyframes");
    ASSERT_TRUE(cycle);
    EXPECT_EQ(cycle->duration, 1.0);
    EXPECT_NEAR(cycle->delay, delays[index], 1e-9);
    EXPECT_TRUE(cycle->repeats());
    ASSERT_EQ(cycle->keyframes.size(), 2u);
    // The first keyframe starts at 0.2 and lasts 0.4, so it ends at 0.6, just where the second
    // begins; that one brings the dot back down by 1.0, the end of the cycle. The shift is
    // negative because y grows downwards.
    EXPECT_EQ(cycle->keyframes[0], (ui::Keyframe{0.2, 0.4, ui::AffineTransform::translation(0, -9), 1.0}));
    EXPECT_EQ(cycle->keyframes[1], (ui::Keyframe{0.6, 0.4, ui::AffineTransform::translation(0, 0), 0.4}));
  }
  // Starting again restarts every cycle rather than adding to it.
  view->startAnimating();
  EXPECT_EQ(view->typingBubbles()[0]->layer()->animations().size(), 1u);

  view->setColor(ui::Color::systemBlue());
  for (const auto& dot : view->typingBubbles()) EXPECT_EQ(dot->backgroundColor(), ui::Color::systemBlue());
  view->stopAnimating();
  EXPECT_TRUE(view->isHidden());
  // Stopping has to undo the cycle's traces too: no animation is left on the layers, and the dots
  // are back at their resting alpha.
  for (const auto& dot : view->typingBubbles()) {
    EXPECT_TRUE(dot->layer()->animations().empty());
    EXPECT_EQ(dot->alpha(), 0.3);
  }
}

TEST_F(BubbleAnimationViewTest, SettingUpTheDotsAgainResizesThemWithoutPilingUpConstraints) {
  auto view = std::make_shared<BubbleAnimationView>();
  view->bubbleSize = 14;
  // The dots exist since construction, so this is a second setup. If it merely added, each dot
  // would have 4 constraints instead of 2, the old size fighting the new one, and the stack would
  // hold 6 dots instead of 3.
  view->setupBubbles();
  for (const auto& dot : view->typingBubbles()) {
    auto constraints = dot->constraints();
    ASSERT_EQ(constraints.size(), 2u);
    EXPECT_EQ(constraints[0]->constant(), 14);
  }
  EXPECT_EQ(view->stackView()->arrangedSubviews().size(), 3u);
}

class LoaderTest : public KitTest {
protected:
  // The Loader is shared by the whole process, so an overlay left up would leak into the next
  // test. Hiding alone is not enough: the clock must pass the fade before the overlay is taken
  // off.
  ~LoaderTest() override {
    Loader::shared().hide();
    settle();
    advance(Loader::fadeDuration);
  }

  std::shared_ptr<ui::View> host = ui::View::make(ui::Rect::make(0, 0, 390, 844));
};

TEST_F(LoaderTest, CoversTheViewWithASpinnerAndOptionallyAText) {
  Loader::shared().show(host, "Changing language...");
  // Holding the overlay here keeps it alive after the Loader lets go of it, so its missing
  // superview can still be checked at the end.
  auto overlay = Loader::shared().overlayView();
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->superview(), host);
  EXPECT_EQ(overlay->backgroundColor(), ui::Color::black().withAlpha(0.5));
  EXPECT_EQ(overlay->layer()->animation("opacity")->duration, Loader::fadeDuration);
  auto spinner = ui::Inspector::findFirst<ui::ActivityIndicatorView>(*overlay);
  ASSERT_TRUE(spinner);
  EXPECT_TRUE(spinner->isAnimating());
  EXPECT_EQ(spinner->style(), ui::ActivityIndicatorStyle::large);
  EXPECT_EQ(spinner->color(), ThemeManager::shared()->currentTheme()->botMessageText());
  auto label = ui::Inspector::findFirst<ui::Label>(*overlay);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "Changing language...");

  auto container = spinner->superview();
  EXPECT_EQ(container->backgroundColor(), ThemeManager::shared()->currentTheme()->background());
  EXPECT_EQ(container->layer()->cornerRadius(), 12);
  // Looks for the constraint that ties the top of the given item to the spinner and returns its
  // distance. Without such a constraint the answer is -1, which differs from the expected 12 and
  // so fails the check.
  auto belowSpinner = [&](const ui::View& item) {
    for (const auto& constraint : container->constraints()) {
      if (constraint->firstItem() == &item && constraint->firstAttribute() == ui::LayoutAttribute::top &&
          constraint->secondItem() == spinner.get()) {
        return constraint->constant();
      }
    }
    return -1.0;
  };
  EXPECT_EQ(belowSpinner(*label), 12);

  Loader::shared().show(host);  // the earlier overlay goes
  settle();
  advance(Loader::fadeDuration);
  EXPECT_FALSE(overlay->superview());
  // The second call gave no text, so the new overlay must have no label at all, not an empty one
  // or the earlier one.
  EXPECT_FALSE(ui::Inspector::findFirst<ui::Label>(*Loader::shared().overlayView()));
}

TEST_F(LoaderTest, HidingFadesTheOverlayOutAndRemovesIt) {
  Loader::shared().hide();  // nothing shown: nothing happens
  Loader::shared().show(host);
  auto overlay = Loader::shared().overlayView();
  Loader::shared().hide();
  // The alpha takes its final value at once while the animation plays, but the overlay stays in
  // its view until the fade has run out.
  EXPECT_EQ(overlay->alpha(), 0);
  EXPECT_EQ(overlay->superview(), host);
  advance(Loader::fadeDuration);
  EXPECT_FALSE(overlay->superview());
  EXPECT_FALSE(Loader::shared().overlayView());
}

TEST_F(LoaderTest, TheEndOfAnEarlierFadeLeavesANewerOverlayAlone) {
  Loader::shared().show(host);
  Loader::shared().hide();
  // The second overlay goes up while the first is still fading. Advancing by the full fade time
  // then carries the clock past the end of the first fade, whose completion must remove its own
  // overlay and not whichever one is current.
  advance(0.1);
  Loader::shared().show(host);
  auto newer = Loader::shared().overlayView();
  advance(Loader::fadeDuration);
  EXPECT_EQ(Loader::shared().overlayView(), newer);
  EXPECT_EQ(newer->superview(), host);
  // One subview means that the faded overlay is gone and the newer one is still there.
  EXPECT_EQ(host->subviews().size(), 1u);
}

TEST_F(LoaderTest, WithoutAViewTheKeyWindowIsCoveredAndWithoutOneNothing) {
  Loader::shared().show();
  ASSERT_TRUE(Loader::shared().overlayView());
  EXPECT_EQ(Loader::shared().overlayView()->superview(), window);
  // The overlay has to be gone before the next step; otherwise the last check would find this one
  // instead of proving that no new one was made.
  Loader::shared().hide();
  advance(Loader::fadeDuration);

  // After the reset there is no key window, so show() has nothing to cover and must not leave an
  // overlay behind either.
  ui::Application::shared().reset();
  Loader::shared().show();
  EXPECT_FALSE(Loader::shared().overlayView());
}

}  // namespace
}  // namespace talvik::testing
