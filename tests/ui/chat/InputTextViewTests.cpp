/*
 * Exercises the chat's text input on its own, outside the chat screen: its look, its growth with
 * the text and its edit reports. Up to 160 points the view takes the height of its content; beyond
 * that a height constraint is activated and scrolling is turned on, and the two always have to
 * switch together. Most tests change the text or content size, run the clock until idle and then
 * read both states.
 */
#include <gtest/gtest.h>

#include "ChatTestSupport.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/ui/chat/InputTextView.hpp"

namespace talvik::testing {
namespace {

class InputTextViewTest : public ChatTableTest {
protected:
  // The input is built by its member initialiser before this body runs, so it can be added to the
  // view here. Running the clock settles pending work before a test looks at it.
  InputTextViewTest() {
    root->view()->addSubview(input);
    clock.runUntilIdle();
  }

  bool pinned() const { return input->heightConstraint()->isActive(); }

  std::shared_ptr<InputTextView> input = InputTextView::make(ui::Rect::make(0, 0, 240, 38));
};

TEST_F(InputTextViewTest, IsSetUpFromTheThemeAndTheTexts) {
  auto theme = ThemeManager::shared()->currentTheme();
  EXPECT_EQ(input->placeholderText(), "Ask me a question\u2026");
  EXPECT_EQ(input->inputPlaceholderLabel()->text(), input->placeholderText());
  EXPECT_EQ(input->inputPlaceholderLabel()->superview(), input);
  EXPECT_FALSE(input->inputPlaceholderLabel()->isUserInteractionEnabled());
  ASSERT_TRUE(theme->inputText());
  EXPECT_EQ(input->inputPlaceholderLabel()->textColor(), theme->inputText()->withAlpha(0.6));
  EXPECT_EQ(input->backgroundColor(), theme->inputBackground());
  EXPECT_EQ(input->textColor(), theme->inputText());
  EXPECT_EQ(input->font(), ui::Font::system(16));
  EXPECT_EQ(input->layer()->cornerRadius(), 18);
  EXPECT_EQ(input->textContainerInset(), (ui::EdgeInsets{9, 14, 9, 14}));
  EXPECT_FALSE(input->isScrollEnabled());
  EXPECT_FALSE(pinned());
  // The limit is already stored in the constraint while it is inactive, so pinning later needs no
  // new value.
  EXPECT_EQ(input->heightConstraint()->constant(), 160);
}

TEST_F(InputTextViewTest, GrowsUpToTheMaximumHeightThenScrolls) {
  struct Case {
    double contentHeight;
    bool pinnedAndScrolling;
  };
  // 160 is exactly the limit and does not pin yet, 180 does, and 120 must release the view again.
  for (const auto& c : std::vector<Case>{{160, false}, {180, true}, {120, false}}) {
    SCOPED_TRACE(c.contentHeight);
    input->setContentSizeOverride(ui::Size{240, c.contentHeight});
    // Posted by hand because the test overrides the content size and edits no text that would
    // announce a change.
    ui::NotificationCenter::defaultCenter()->post(ui::notifications::textViewTextDidChange, input);
    clock.runUntilIdle();
    EXPECT_EQ(pinned(), c.pinnedAndScrolling);
    EXPECT_EQ(input->isScrollEnabled(), c.pinnedAndScrolling);
  }
}

TEST_F(InputTextViewTest, AnotherTextViewsChangeReEvaluatesTheHeight) {
  auto other = ui::TextView::make();
  root->view()->addSubview(other);
  input->setContentSizeOverride(ui::Size{240, 200});
  // The edit happens in the other view, yet the input must notice its own 200 points of content.
  // It therefore may not depend on being the sender of the change.
  other->insertText("x");
  clock.runUntilIdle();
  EXPECT_TRUE(pinned());
}

TEST_F(InputTextViewTest, ClearingTheTextByProgramShrinksTheComposer) {
  input->insertText(std::string(40, 'a') + "\n" + std::string(40, 'b') + "\n\n\n\n\n\n\n\n\n\n");
  clock.runUntilIdle();
  // Guards the premise: the inserted text really has to exceed the limit, or the shrinking below
  // would prove nothing.
  ASSERT_GT(input->contentSize().height, 160);
  ASSERT_TRUE(pinned());
  // The clock is deliberately not run after this call, so the height has to be released before
  // setText returns.
  input->setText("");
  EXPECT_FALSE(pinned()) << "the composer stays tall after sending";
  EXPECT_FALSE(input->isScrollEnabled());
}

TEST_F(InputTextViewTest, TheScreenStillHearsEveryEdit) {
  struct Recorder : ui::TextStorageDelegate {
    void didProcessEditing(ui::TextStorage& storage, ui::TextStorageEditActions, ui::TextRange, long) override {
      texts.push_back(storage.string());
    }
    std::vector<std::string> texts;
  };
  auto recorder = std::make_shared<Recorder>();
  // The input also has to react to edits itself, so this shows that doing so does not take them
  // away from the outside delegate. Each call yields one report, including the one that empties
  // the text.
  input->setEditingDelegate(recorder);
  input->insertText("hi");
  input->setText("");
  EXPECT_EQ(recorder->texts, (std::vector<std::string>{"hi", ""}));
}

}  // namespace
}  // namespace talvik::testing
