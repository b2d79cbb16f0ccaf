/*
 * Drives the chat screen's input bar through simulated typing, taps, key commands and keyboard
 * notifications, then checks what the user would see and what reaches the backend. The fixture
 * brings the screen to a connected chat holding two messages, so a test starts with the bar ready
 * to use. The simulated clock moves when a test calls advance or settle, which is why the checks
 * on typing rows, button locks and keyboard moves come after one of them. Constraints are checked
 * in pairs: when one pin is active, its counterpart must be off.
 */
#include <gtest/gtest.h>

#include "ChatScreenTestSupport.hpp"

namespace talvik::testing {
namespace {

class ComposerTest : public ChatScreenTest {
protected:
  ComposerTest() {
    Session::bot().send(Bot{"Ava", std::nullopt, 0, true});
    showScreen();
    Session::connectionState().send(ChatConnectionState::connected);
    addMessages(chatTexts(2));
    // Four seconds are let pass here so that a typing row seen later comes from the test's own
    // action and not from the opening of the chat.
    advance(4);  // the empty chat's typing row is gone
  }

  ui::Button& sendButton() { return *screen->submitButton(); }
  // Cast to a signed type so that EXPECT_EQ can compare the count with plain int literals without
  // a signedness mismatch.
  long sentMessages() const { return static_cast<long>(requestsTo("message").size()); }
};

TEST_F(ComposerTest, TheSendButtonAndPlaceholderFollowTheTextAndRepinTheComposer) {
  auto& composer = *screen->composer();
  EXPECT_TRUE(sendButton().isHidden());
  ASSERT_TRUE(ui::Simulator::type(composer, "H"));
  EXPECT_FALSE(sendButton().isHidden());
  EXPECT_TRUE(composer.inputPlaceholderLabel()->isHidden());
  EXPECT_TRUE(screen->pinInputViewToSubmitButton()->isActive());
  EXPECT_FALSE(screen->pinInputViewToEdge()->isActive());

  ASSERT_TRUE(ui::Simulator::deleteBackward(composer));
  EXPECT_TRUE(sendButton().isHidden());
  EXPECT_FALSE(composer.inputPlaceholderLabel()->isHidden());
  EXPECT_FALSE(screen->pinInputViewToSubmitButton()->isActive());
  EXPECT_TRUE(screen->pinInputViewToEdge()->isActive());

  ASSERT_TRUE(ui::Simulator::type(composer, "   "));
  EXPECT_FALSE(sendButton().isHidden()) << "blanks count as text while typing";
}

TEST_F(ComposerTest, TheAttachmentButtonFollowsWhetherTheBackendAllowsAttachments) {
  // The third pass turns attachments on again after they were off, which proves that the
  // constraints swap back and do not merely start out right.
  for (bool allowed : {true, false, true}) {
    SCOPED_TRACE(allowed);
    Session::supportsAttachments().send(allowed);
    settle();
    EXPECT_EQ(screen->attachmentButton()->isHidden(), !allowed);
    EXPECT_EQ(screen->pinInputViewToAttachmentButton()->isActive(), allowed);
    EXPECT_EQ(screen->pinInputViewToLeftEdge()->isActive(), !allowed);
  }
}

TEST_F(ComposerTest, SendingShowsTheTypingRowPostsTheTextOnceAndLocksTheButtonBriefly) {
  auto& composer = *screen->composer();
  ui::Simulator::type(composer, "Where is my order?");
  ASSERT_TRUE(ui::Simulator::tap(sendButton()));
  EXPECT_TRUE(screen->shouldShowTypingIndicator()) << "requested at once";
  // The tap itself must get through, as the button is not disabled yet; that it sends nothing is
  // shown below, where the request count is still 1. The lock is seen at 0.2 s and has ended by
  // 1.0 s (0.2 + 0.8).
  ASSERT_TRUE(ui::Simulator::tap(sendButton())) << "a second tap within 50 ms";
  advance(0.2);
  EXPECT_EQ(composer.text(), "");
  EXPECT_EQ(sentMessages(), 1);
  EXPECT_EQ(bodyOf(requestsTo("message").front())["message"], "Where is my order?");
  EXPECT_FALSE(sendButton().isEnabled());
  advance(0.8);
  EXPECT_TRUE(sendButton().isEnabled());
  EXPECT_EQ(Session::shared()->messages().back()->text, "Where is my order?");
}

TEST_F(ComposerTest, CommandReturnWithAnEmptyComposerOnlyShowsTheTypingRow) {
  const auto& commands = screen->keyCommands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands.front().input, "\r");
  EXPECT_EQ(commands.front().modifiers, ui::KeyModifierFlags::command);
  EXPECT_EQ(commands.front().action, "didPressSendMessage");
  EXPECT_EQ(commands.front().discoverabilityTitle, "Send message");

  // The action is called directly, as the key command would name it. With no text in the composer
  // it requests the typing row but posts no message, and the row is gone again 3.2 s later.
  screen->didPressSendMessage();
  advance(0.2);
  EXPECT_TRUE(typingRowShown());
  EXPECT_EQ(sentMessages(), 0);
  advance(3.0);
  EXPECT_FALSE(typingRowShown());
}

TEST_F(ComposerTest, TheBarRestsOnTheKeyboardAndReturnsWhenItHides) {
  auto root = screen->view();
  // A bottom inset of 34 makes the two distances differ: the keyboard's frame is measured from the
  // screen's bottom edge, the bar's constant from the safe area. A 300 point keyboard therefore
  // gives -(300 - 34) = -266.
  root->setSafeAreaInsets({0, 0, 34, 0});
  const double height = root->bounds().size.height;
  struct Case {
    const char* name;
    bool show;
    std::optional<ui::Rect> endFrame;
    std::optional<double> duration;
    double constant;
    std::optional<double> animated;  // the animation's duration, when one runs
  };
  // The cases run in order on one screen and build on each other. The third has no end frame and
  // expects the -166 left by the second; the last expects the resting constant of -16 whatever
  // came before.
  const std::vector<Case> cases{
      {"a keyboard 300 points tall", true, ui::Rect::make(0, height - 300, 390, 300), 0.4, -(300 - 34.0), 0.4},
      {"no duration: a quarter second", true, ui::Rect::make(0, height - 200, 390, 200), std::nullopt, -(200 - 34.0),
       0.25},
      {"no end frame: the bar stays", true, std::nullopt, 0.3, -(200 - 34.0), std::nullopt},
      {"hiding: back to rest", false, std::nullopt, 0.3, -16, 0.3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without clearing, the animations of earlier cases would add to the count, and the check for
    // exactly one or none would fail.
    ui::View::clearRecordedAnimations();
    if (c.show) {
      ui::Simulator::keyboardWillShow(c.endFrame, c.duration);
    } else {
      ui::Simulator::keyboardWillHide(c.endFrame, c.duration);
    }
    settle();
    EXPECT_DOUBLE_EQ(screen->toolbarBottomConstraint()->constant(), c.constant);
    const auto& animations = ui::View::recordedAnimations();
    if (c.animated) {
      ASSERT_EQ(animations.size(), 1u);
      EXPECT_DOUBLE_EQ(animations.front().duration, *c.animated);
    } else {
      EXPECT_TRUE(animations.empty());
    }
  }
}

TEST_F(ComposerTest, ATapOnTheTableClosesTheKeyboard) {
  auto& composer = *screen->composer();
  ui::Simulator::type(composer, "x");
  ASSERT_TRUE(composer.isFirstResponder());
  ASSERT_TRUE(ui::Simulator::tap(*screen->tableView()));
  EXPECT_FALSE(composer.isFirstResponder());
}

}  // namespace
}  // namespace talvik::testing
