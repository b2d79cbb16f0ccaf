/*
 * Configures a ButtonGroupCell with chat buttons and checks the ActionButtons it builds, their
 * lock after a tap, their removal and the column's layout. Taps go through the simulator and
 * surface in two places, the mock delegate and the static record of haptic impacts. The lock is
 * timed, so the cases move the clock with advance instead of waiting.
 */
#include "Talvik/ui/cells/ButtonGroupCell.hpp"
#include "platform/ui/controls/ImpactFeedbackGenerator.hpp"
#include "tests/support/Simulator.hpp"
#include "tests/ui/cells/CellTestSupport.hpp"

namespace talvik::testing {
namespace {

using ::testing::_;

class ButtonGroupCellTest : public KitTest {
protected:
  // The impact record is static and would carry impacts over from an earlier case, which the exact
  // comparisons below would count.
  ButtonGroupCellTest() {
    ui::ImpactFeedbackGenerator::resetRecord();
    cell->delegate = delegate;
  }

  // Reads the stack afresh on each call, so a list taken before a configure does not follow later
  // changes. An arranged view that is not an ActionButton becomes a null entry instead of being
  // skipped, which keeps the count honest.
  std::vector<std::shared_ptr<ActionButton>> buttons() const {
    std::vector<std::shared_ptr<ActionButton>> found;
    for (const auto& view : cell->buttonStackView()->arrangedSubviews()) {
      found.push_back(std::dynamic_pointer_cast<ActionButton>(view));
    }
    return found;
  }

  std::shared_ptr<MockChatInteractionDelegate> delegate = std::make_shared<MockChatInteractionDelegate>();
  std::shared_ptr<ButtonGroupCell> cell = ButtonGroupCell::make();
  std::shared_ptr<ChatMessage> message = botMessage("Pick one");
};

// The label doubles as the id, so buttons with different labels also differ in id.
ChatButton button(std::string label, ButtonType type = ButtonType::quickReply, bool selected = false) {
  return ChatButton{.id = label, .type = type, .label = label, .hasBeenSelected = selected};
}

TEST_F(ButtonGroupCellTest, OneButtonPerChatButtonAndOnlyLinksCarryTheIcon) {
  cell->configure({button("Yes"), button("Site", ButtonType::link), button("Call", ButtonType::phone),
                   button("Done", ButtonType::quickReply, true)},
                  message);
  const auto shown = buttons();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0]->title(ui::ControlState::normal), "Yes");
  // Plain buttons use the title for the normal state and have no attributed title; the link alone
  // gets one, to hold its icon beside the text.
  EXPECT_FALSE(shown[0]->attributedTitle());
  ASSERT_TRUE(shown[1]->attributedTitle());
  EXPECT_NE(shown[1]->attributedTitle()->string().find("Site"), std::string::npos);
  EXPECT_EQ(shown[2]->title(ui::ControlState::normal), "Call");
  EXPECT_FALSE(shown[2]->attributedTitle());
  EXPECT_TRUE(shown[0]->isEnabled());
  // A button already selected in the model comes up disabled and dimmed without any tap.
  EXPECT_FALSE(shown[3]->isEnabled());
  EXPECT_EQ(shown[3]->alpha(), 0.7);
}

TEST_F(ButtonGroupCellTest, ATapReportsOnceLocksTheButtonAndFreesItAfterTwoSeconds) {
  const auto yes = button("Yes");
  cell->configure({yes}, message);
  auto shown = buttons().front();
  // Ref matches by address, so the delegate must receive this very message object and not an equal
  // copy.
  EXPECT_CALL(*delegate, didTapButton(yes, ::testing::Ref(*message))).Times(1);
  EXPECT_TRUE(ui::Simulator::tap(*shown));
  EXPECT_FALSE(ui::Simulator::tap(*shown));  // the second, quick tap is not delivered
  EXPECT_EQ(ui::ImpactFeedbackGenerator::occurredImpacts(),
            std::vector<ui::ImpactFeedbackStyle>{ui::ImpactFeedbackStyle::light});
  EXPECT_FALSE(shown->isEnabled());
  // The two checks bracket the limit: still locked at 1.9 seconds, free at 1.9 + 0.1 = 2.0.
  advance(1.9);
  EXPECT_FALSE(shown->isEnabled());
  advance(0.1);
  EXPECT_TRUE(shown->isEnabled());
  ::testing::Mock::VerifyAndClearExpectations(delegate.get());
  EXPECT_CALL(*delegate, didTapButton(_, _)).Times(1);
  EXPECT_TRUE(ui::Simulator::tap(*shown));
}

TEST_F(ButtonGroupCellTest, WithoutAMessageATapDoesNothingAndWithoutADelegateItStillLocks) {
  cell->configure({button("Yes")}, message);
  // Cleared after configure, which shows that the message is looked up when the tap comes and not
  // captured when the buttons are built.
  cell->message = nullptr;
  EXPECT_CALL(*delegate, didTapButton(_, _)).Times(0);
  EXPECT_TRUE(ui::Simulator::tap(*buttons().front()));
  // With no message the tap is delivered but leaves no trace: no lock, no impact, no report.
  EXPECT_TRUE(buttons().front()->isEnabled());
  EXPECT_TRUE(ui::ImpactFeedbackGenerator::occurredImpacts().empty());

  cell->message = message;
  cell->delegate.reset();
  EXPECT_TRUE(ui::Simulator::tap(*buttons().front()));
  EXPECT_FALSE(buttons().front()->isEnabled());
  EXPECT_EQ(ui::ImpactFeedbackGenerator::occurredImpacts().size(), 1u);
  // Lets the two-second lock run out before the case ends.
  advance(2);
}

TEST_F(ButtonGroupCellTest, ConfiguringAgainOrReusingNeverKeepsOldButtons) {
  cell->configure({button("A"), button("B")}, message);
  // Configuring replaces the buttons; if it added to them, the stack would hold 2 + 1 = 3.
  cell->configure({button("C")}, message);
  ASSERT_EQ(buttons().size(), 1u);
  EXPECT_EQ(buttons().front()->title(ui::ControlState::normal), "C");
  cell->prepareForReuse();
  EXPECT_TRUE(buttons().empty());
  // Subviews are checked besides the arranged views, so a button taken out of the arrangement but
  // left in the view tree would be noticed.
  EXPECT_TRUE(cell->buttonStackView()->subviews().empty());
  // An empty list still stores the message.
  cell->configure({}, message);
  EXPECT_TRUE(buttons().empty());
  EXPECT_EQ(cell->message, message);
}

TEST_F(ButtonGroupCellTest, TheColumnKeepsItsMarginsAndWidth) {
  using A = ui::LayoutAttribute;
  const auto& stack = *cell->buttonStackView();
  const auto* content = cell->contentView().get();
  EXPECT_EQ(constantOf(stack, A::top, content, A::top), 8);
  // Negative because the stack ends 14 points above the content view's bottom.
  EXPECT_EQ(constantOf(stack, A::bottom, content, A::bottom), -14);
  EXPECT_EQ(constantOf(stack, A::leading, content, A::leading), 20);
  // The width is a share of the content view: 375 points wide gives 247.5. Unlike constantOf, this
  // dereferences the found constraint directly, so the constraint must exist.
  EXPECT_EQ(activeConstraint(stack, A::width, content, A::width)->multiplier(), 0.66);
  EXPECT_EQ(stack.axis(), ui::LayoutAxis::vertical);
  EXPECT_EQ(stack.spacing(), 8);
  EXPECT_EQ(cell->reuseIdentifier(), "ButtonGroupCell");
}

}  // namespace
}  // namespace talvik::testing
