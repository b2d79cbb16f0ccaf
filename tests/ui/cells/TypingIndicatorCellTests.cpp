/*
 * Drives the typing row's cell through entering and leaving a window, reuse and theme changes,
 * with a simulated clock that advance moves on. On its first entry the cell fades in and starts
 * its dots only when the fade is over; later entries show row and dots at once. Each test
 * therefore depends on the order of attach, advance, detach and prepareForReuse, and on how much
 * time has passed since the first attach.
 */
#include "Talvik/api/appearance/CustomTheme.hpp"
#include "Talvik/ui/cells/TypingIndicatorCell.hpp"
#include "tests/support/Simulator.hpp"
#include "tests/ui/cells/CellTestSupport.hpp"

namespace talvik::testing {
namespace {

using TypingIndicatorCellTest = KitTest;

// True when each dot's layer holds at least one animation, so a single idle dot is enough for
// false. An empty list would count as running.
bool dotsRunning(const TypingIndicatorCell& cell) {
  const auto& dots = cell.bubbleAnimationView()->typingBubbles();
  return std::all_of(dots.begin(), dots.end(), [](const auto& dot) { return !dot->layer()->animations().empty(); });
}

TEST_F(TypingIndicatorCellTest, FadesInOnEnteringAWindowAndStartsTheDotsAfterwards) {
  auto cell = TypingIndicatorCell::make();
  EXPECT_EQ(cell->alpha(), 0);
  ui::Simulator::attach(*cell, *window);
  // The alpha value jumps to 1 at once; the visible fade is a separate "opacity" animation on the
  // layer.
  EXPECT_EQ(cell->alpha(), 1.0);
  EXPECT_FALSE(cell->bubbleAnimationView()->isHidden());
  // The two steps bracket the start of the dots: still idle at 0.3 seconds, running by 0.4.
  advance(0.3);
  EXPECT_FALSE(dotsRunning(*cell));
  advance(0.1);
  EXPECT_TRUE(dotsRunning(*cell));

  ui::Simulator::detach(*cell);
  EXPECT_EQ(cell->alpha(), 0);
  EXPECT_FALSE(dotsRunning(*cell));
  EXPECT_TRUE(cell->bubbleAnimationView()->isHidden());
  // Stopping also puts each dot back to its resting look, so a later start does not begin from a
  // half-scaled or half-faded frame.
  for (const auto& dot : cell->bubbleAnimationView()->typingBubbles()) {
    EXPECT_TRUE(dot->transform().isIdentity());
    EXPECT_EQ(dot->alpha(), 0.3);
  }
}

TEST_F(TypingIndicatorCellTest, FadesInOncePerCellAndComesBackAtOnceWithItsDots) {
  auto cell = TypingIndicatorCell::make();
  ui::Simulator::attach(*cell, *window);
  advance(0.5);
  ASSERT_TRUE(cell->hasStartedAnimation());
  ASSERT_TRUE(dotsRunning(*cell));
  ASSERT_TRUE(cell->layer()->animation("opacity"));

  struct Case {
    const char* way;
    bool reused;
  };
  for (const auto& c : {Case{"scrolled off and back", false}, Case{"reused for a new typing row", true}}) {
    // The first fade is still on the layer after 0.5 seconds, as asserted above. Unless it is
    // removed, the check for "opacity" could not tell an old fade from a new one.
    cell->layer()->removeAllAnimations();
    ui::Simulator::detach(*cell);
    if (c.reused) cell->prepareForReuse();
    cell->animateIn();  // what the table's cell provider asks of every typing cell
    ui::Simulator::attach(*cell, *window);
    EXPECT_FALSE(cell->layer()->animation("opacity")) << c.way;
    EXPECT_EQ(cell->alpha(), 1.0) << c.way;
    EXPECT_FALSE(cell->bubbleAnimationView()->isHidden()) << c.way;
    // No time passes between the attach and this check, so the dots must not wait for a fade here.
    EXPECT_TRUE(dotsRunning(*cell)) << c.way;
  }
}

TEST_F(TypingIndicatorCellTest, ComingBackDuringTheFadeShowsTheRowAndTheFadeStartsTheDots) {
  auto cell = TypingIndicatorCell::make();
  ui::Simulator::attach(*cell, *window);
  advance(0.1);
  ui::Simulator::detach(*cell);
  ui::Simulator::attach(*cell, *window);
  EXPECT_EQ(cell->alpha(), 1.0);
  EXPECT_FALSE(cell->bubbleAnimationView()->isHidden());
  EXPECT_FALSE(dotsRunning(*cell));
  // This makes 0.4 seconds since the first attach but only 0.3 since the second. A fade begun anew
  // at the second attach would not have started the dots yet, so the first one must have kept
  // running.
  advance(0.3);
  EXPECT_TRUE(dotsRunning(*cell));
}

TEST_F(TypingIndicatorCellTest, LeavingDuringTheFadeKeepsTheDotsStopped) {
  auto cell = TypingIndicatorCell::make();
  ui::Simulator::attach(*cell, *window);
  advance(0.2);
  ui::Simulator::detach(*cell);
  // Runs well past the end of the fade, so anything it does on finishing has had its chance to
  // start the dots.
  advance(1.0);
  EXPECT_FALSE(dotsRunning(*cell));
  EXPECT_TRUE(cell->bubbleAnimationView()->isHidden());
}

TEST_F(TypingIndicatorCellTest, ReuseHidesTheRowAndStopsTheDots) {
  auto cell = TypingIndicatorCell::make();
  ui::Simulator::attach(*cell, *window);
  advance(0.5);
  ASSERT_TRUE(dotsRunning(*cell));
  // The cell is still in its window, so the reset itself has to hide the row and stop the dots,
  // without help from a detach.
  cell->prepareForReuse();
  EXPECT_EQ(cell->alpha(), 0);
  EXPECT_FALSE(dotsRunning(*cell));
  EXPECT_TRUE(cell->bubbleAnimationView()->isHidden());
}

TEST_F(TypingIndicatorCellTest, TakesTheThemeColoursWhenMadeAndKeepsThem) {
  // With no text colour in the theme, the dots are expected to be black.
  ThemeManager::shared()->setUserTheme(
      CustomTheme(ThemeColors{.botMessageBackground = ui::Color::systemGreen(), .botMessageText = std::nullopt}));
  auto cell = TypingIndicatorCell::make();
  EXPECT_EQ(cell->chatBubbleView()->backgroundColor(), ui::Color::systemGreen());
  EXPECT_EQ(cell->bubbleAnimationView()->color(), ui::Color::black());
  ThemeManager::shared()->setUserTheme(CustomTheme(ThemeColors{.botMessageText = ui::Color::systemRed()}));
  // Entering a window and finishing the fade must not read the theme again: the red text colour
  // set above stays without effect on this cell.
  ui::Simulator::attach(*cell, *window);
  advance(0.5);
  EXPECT_EQ(cell->bubbleAnimationView()->color(), ui::Color::black());
  EXPECT_EQ(cell->chatBubbleView()->backgroundColor(), ui::Color::systemGreen());

  using A = ui::LayoutAttribute;
  const auto& bubble = *cell->chatBubbleView();
  const auto& dots = *cell->bubbleAnimationView();
  EXPECT_EQ(constantOf(bubble, A::leading, cell->contentView().get(), A::leading), 20);
  EXPECT_EQ(constantOf(dots, A::top, &bubble, A::top), 12);
  EXPECT_EQ(constantOf(dots, A::leading, &bubble, A::leading), 16);
  EXPECT_EQ(constantOf(dots, A::trailing, &bubble, A::trailing), -16);
}

}  // namespace
}  // namespace talvik::testing
