/*
 * Opens the confirmation card through its static calls, closes it with simulated taps and checks
 * the views it adds to the root controller's view. The fixture shows a card, finds the dimmed
 * background by its accessibility identifier and gathers the callback's answers in one list.
 * Closing is animated, so removal is checked only after virtual time has moved on by the 0.3 s
 * fade, while answers are checked straight after the tap.
 */
#include "Talvik/api/appearance/CustomTheme.hpp"
#include "Talvik/ui/kit/ConfirmationWindow.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "tests/support/Simulator.hpp"
#include "tests/ui/kit/KitTestSupport.hpp"

namespace talvik::testing {
namespace {

class ConfirmationWindowTest : public KitTest {
protected:
  // Returns the card that is current after the call, which is null when there is no key window.
  // The title goes into each recorded answer so that two open cards can be told apart: cancelling
  // "First?" records "First?: no".
  std::shared_ptr<ConfirmationWindow> show(const std::string& title = "Leave?") {
    ConfirmationWindow::show(
        ui::Image::systemSymbol("xmark"), title, "The agent will be told.", "Leave", "Stay",
        [this, title](bool confirmed) { answers.push_back(title + (confirmed ? ": yes" : ": no")); });
    return ConfirmationWindow::current();
  }

  std::vector<std::shared_ptr<ui::View>> backgrounds() {
    return ui::Inspector::findByAccessibilityIdentifier(*host(), ConfirmationWindow::backgroundIdentifier);
  }
  std::shared_ptr<ui::View> host() { return root->view(); }

  // Filled by the callbacks in the order they run. They capture the fixture itself, so it has to
  // outlive the cards.
  std::vector<std::string> answers;
};

TEST_F(ConfirmationWindowTest, FadesInOverADimmedBackgroundAtTheBottomOfTheTopMostScreen) {
  auto card = show();
  ASSERT_TRUE(card);
  EXPECT_EQ(card->superview(), host());
  EXPECT_EQ(card->alpha(), 1.0);
  // The alpha is already at its final 1.0 here, so the fade can only be seen in the layer's
  // animation.
  EXPECT_EQ(card->layer()->animation("opacity")->duration, 0.3);
  ASSERT_EQ(backgrounds().size(), 1u);
  EXPECT_EQ(backgrounds().front()->backgroundColor(), ui::Color::black().withAlpha(0.5));
  // The background lies under the card.
  const auto& subviews = host()->subviews();
  EXPECT_EQ(subviews.back(), card);
  EXPECT_EQ(subviews[subviews.size() - 2], backgrounds().front());

  EXPECT_EQ(card->label_title->text(), "Leave?");
  EXPECT_TRUE(card->label_title->font().isBold());
  EXPECT_EQ(card->label_description->text(), "The agent will be told.");
  EXPECT_EQ(card->label_description->numberOfLines(), 0);
  EXPECT_EQ(card->imageview_icon->ownTintColor(), ui::Color::gray());
  EXPECT_EQ(card->button_cancel->backgroundColor(), ui::Color::white());
  EXPECT_EQ(card->button_cancel->titleColor(), ui::Color::black());
  EXPECT_FALSE(card->button_cancel->clipsToBounds());  // the shadow turns clipping off again
  EXPECT_EQ(card->button_cancel->layer()->shadowOpacity(), 0.5);
  EXPECT_EQ(card->contentView->accessibilityIdentifier(), "default");
  EXPECT_EQ(card->contentView->layer()->cornerRadius(), 8);
}

TEST_F(ConfirmationWindowTest, TheConfirmButtonFollowsTheThemeOfTheMomentItIsMade) {
  ThemeManager::shared()->setUserTheme(
      CustomTheme(ThemeColors{.buttonBackground = ui::Color::systemGreen(), .buttonText = ui::Color::white()}));
  auto card = show();
  EXPECT_EQ(card->button_confirm->backgroundColor(), ui::Color::systemGreen());
  EXPECT_EQ(card->button_confirm->titleColor(), ui::Color::white());
}

TEST_F(ConfirmationWindowTest, EachWayOutAnswersOnceAndRemovesTheCardWithItsBackground) {
  struct Case {
    std::string way;
    std::vector<std::string> answers;
  };
  // Tapping the background closes the card without calling the callback at all, so its list is
  // empty rather than holding a "no".
  const Case cases[] = {{"confirm", {"Leave?: yes"}}, {"cancel", {"Leave?: no"}}, {"background", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    // The cases share one fixture; without this the cancel case would still hold the "yes" of the
    // confirm case.
    answers.clear();
    auto card = show();
    // The background reference outlives the temporary vector because the host still holds the view
    // among its subviews.
    auto& target = c.way == "confirm"  ? static_cast<ui::View&>(*card->button_confirm)
                   : c.way == "cancel" ? static_cast<ui::View&>(*card->button_cancel)
                                       : *backgrounds().front();
    ASSERT_TRUE(ui::Simulator::tap(target));
    EXPECT_EQ(answers, c.answers);  // before the fade-out
    EXPECT_EQ(card->alpha(), 0.0);
    advance(0.3);
    EXPECT_FALSE(card->superview());
    EXPECT_TRUE(backgrounds().empty());
    EXPECT_FALSE(ConfirmationWindow::current());
    // Checked again after the fade, so that a second answer given on removal would be caught.
    EXPECT_EQ(answers, c.answers);
  }
}

TEST_F(ConfirmationWindowTest, TwoCardsCloseSeparately) {
  auto first = show("First?");
  auto second = show("Second?");
  EXPECT_EQ(ConfirmationWindow::current(), second);
  // The older card is closed first, to show that it takes away only its own background and leaves
  // the newer card current.
  ASSERT_TRUE(ui::Simulator::tap(*first->button_cancel));
  advance(0.3);
  EXPECT_FALSE(first->superview());
  EXPECT_EQ(second->superview(), host());
  EXPECT_EQ(backgrounds().size(), 1u);
  EXPECT_EQ(ConfirmationWindow::current(), second);
  ASSERT_TRUE(ui::Simulator::tap(*second->button_confirm));
  advance(0.3);
  EXPECT_EQ(answers, (std::vector<std::string>{"First?: no", "Second?: yes"}));
  EXPECT_TRUE(backgrounds().empty());
  EXPECT_FALSE(ConfirmationWindow::current());
}

TEST_F(ConfirmationWindowTest, WithoutAKeyWindowNothingIsShown) {
  ui::Application::shared().reset();
  EXPECT_FALSE(show());
  // Gives a delayed fade or callback the time to show up, had one been scheduled.
  advance(1);
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(backgrounds().empty());
}

}  // namespace
}  // namespace talvik::testing
