/*
 * Tests how source cards are laid out in rows, replaced and tapped. configure builds the cards and
 * picks their constraints from the container's width at that moment, so a test that wants a shared
 * row sets the frames first. The cards, the constraint list and the pointer to the last card must
 * change together each time configure runs.
 */
#include "Talvik/ui/cells/SourcesTagView.hpp"
#include "tests/support/Simulator.hpp"
#include "tests/ui/cells/CellTestSupport.hpp"

namespace talvik::testing {
namespace {

using SourcesTagViewTest = KitTest;

// Labels run from "1" to count, and a count of 0 gives an empty input.
SourcesTagView::Input sources(int count) {
  SourcesTagView::Input input;
  for (int i = 1; i <= count; ++i) input.sources.push_back({std::to_string(i), "Read more"});
  return input;
}

TEST_F(SourcesTagViewTest, BeforeLayoutEveryCardStartsARowUnderThePreviousOne) {
  auto view = SourcesTagView::make();
  view->configure(sources(3));
  const auto& cards = view->sourceViews();
  ASSERT_EQ(cards.size(), 3u);
  using A = ui::LayoutAttribute;
  // No frame has been set, so there is no width in which a second card could fit, and each card
  // opens a row 8 points below the last.
  const auto* container = view->tagsContainer().get();
  EXPECT_TRUE(activeConstraint(*cards[0], A::top, container, A::top));
  EXPECT_EQ(constantOf(*cards[1], A::top, cards[0].get(), A::bottom), 8);
  EXPECT_EQ(constantOf(*cards[2], A::top, cards[1].get(), A::bottom), 8);
  for (const auto& card : cards) EXPECT_TRUE(activeConstraint(*card, A::leading, container, A::leading));
  EXPECT_EQ(view->lastViewInTagsContainer(), cards[2].get());
  const auto bottom = activeConstraint(*cards[2], A::bottom, container, A::bottom);
  ASSERT_TRUE(bottom);
  // One step below the required priority of 1000, so this constraint can give way to a required
  // height without a conflict.
  EXPECT_EQ(bottom->priority(), 999);
}

TEST_F(SourcesTagViewTest, CardsShareARowWhileTheyFit) {
  auto view = SourcesTagView::make();
  // Both frames are set by hand because no layout pass runs here, and before configure because the
  // rows are decided there. At 2000 points wide, three short cards fit side by side.
  view->setFrame(ui::Rect::make(0, 0, 2000, 200));
  view->tagsContainer()->setFrame(ui::Rect::make(0, 20, 2000, 180));
  view->configure(sources(3));
  const auto& cards = view->sourceViews();
  ASSERT_EQ(cards.size(), 3u);
  using A = ui::LayoutAttribute;
  EXPECT_EQ(constantOf(*cards[1], A::leading, cards[0].get(), A::trailing), 8);
  EXPECT_TRUE(activeConstraint(*cards[1], A::top, cards[0].get(), A::top));
  EXPECT_EQ(activeConstraint(*cards[2], A::trailing, view->tagsContainer().get(), A::trailing)->relation(),
            ui::LayoutRelation::lessThanOrEqual);
}

TEST_F(SourcesTagViewTest, ConfiguringAgainReplacesTheCardsAndTheirConstraints) {
  auto view = SourcesTagView::make();
  view->configure(sources(3));
  // A copy and not a reference, since the next configure replaces the list and the old cards are
  // still needed to check that they left the view.
  const auto oldCards = view->sourceViews();
  view->configure(sources(1));
  ASSERT_EQ(view->sourceViews().size(), 1u);
  for (const auto& card : oldCards) EXPECT_FALSE(card->superview());
  for (const auto& constraint : view->sourceViewConstraints()) EXPECT_TRUE(constraint->isActive());
  EXPECT_EQ(view->tagsContainer()->subviews().size(), 1u);

  // With no sources the last-card pointer must be cleared as well, or it would refer to a removed
  // card. The heading stays.
  view->configure(sources(0));
  EXPECT_TRUE(view->sourceViews().empty());
  EXPECT_TRUE(view->sourceViewConstraints().empty());
  EXPECT_FALSE(view->lastViewInTagsContainer());
  EXPECT_EQ(view->sourceLabel()->text(), "Source");
}

TEST_F(SourcesTagViewTest, ACardTapCallsItsCallbackOnceAndWithoutOneNothingHappens) {
  auto card = SourceView::make();
  // Tapped before a callback is set: the gesture is still recognised, and the empty callback must
  // not be called.
  EXPECT_TRUE(ui::Simulator::tap(*card->contentView()));
  int taps = 0;
  card->viewTapped = [&] { ++taps; };
  EXPECT_TRUE(ui::Simulator::tap(*card->contentView()));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(card->contentView()->layer()->borderColor(), ui::Color::systemGray());
  EXPECT_TRUE(card->imageview_icon()->image());
}

}  // namespace
}  // namespace talvik::testing
