/*
 * Drives AIInput through simulated typing, caret moves and the return key, then reads back its
 * text, counter, border and validity. The fixture configures a control before adding it to root's
 * view and logs the text of each change callback in order. A control holds both a single-line
 * textfield and a multi-line textView, and a test must address the one that its configuration puts
 * on screen.
 */
#include "FormsTestSupport.hpp"
#include "Talvik/ui/forms/AIInput.hpp"
#include "tests/support/Simulator.hpp"

namespace talvik::testing {
namespace {

class AIInputTest : public FormsTest {
protected:
  std::shared_ptr<AIInput> make(AIInput::Input input) {
    auto control = std::make_shared<AIInput>();
    control->configure(input);
    // The log takes the whole text after an edit, not the typed difference, so back() is the
    // current content.
    control->textfieldChangedCallback = [this](const std::string& text) { changes.push_back(text); };
    root->view()->addSubview(control);
    return control;
  }
  // Judges by the border's width alone; its colour is not looked at.
  static bool hasRedBorder(const ui::View& editor) { return editor.layer()->borderWidth() == 1; }

  std::vector<std::string> changes;
};

TEST_F(AIInputTest, CounterAndBorderFollowTheCharacterLimitWithoutRefusingText) {
  AIInput::Input input;
  input.characterLimit = 10;
  auto control = make(input);
  EXPECT_EQ(control->characterCountLabel->text(), "0/10");
  EXPECT_FALSE(hasRedBorder(*control->textfield));

  // Eleven characters against a limit of 10: the text is kept whole and still reported, and only
  // the counter and the border show the excess.
  ui::Simulator::type(*control->textfield, "0123456789x");
  EXPECT_EQ(control->text(), "0123456789x");
  EXPECT_EQ(control->characterCountLabel->text(), "11/10");
  EXPECT_TRUE(hasRedBorder(*control->textfield));
  EXPECT_EQ(changes.back(), "0123456789x");

  // Exactly 10 of 10 is within the limit, so the border goes away again.
  ui::Simulator::deleteBackward(*control->textfield);
  EXPECT_EQ(control->characterCountLabel->text(), "10/10");
  EXPECT_FALSE(hasRedBorder(*control->textfield));
}

TEST_F(AIInputTest, ValidityByKind) {
  // The bounds change their meaning with the kind: for number they bound the value, for text the
  // minimum is a length. So "ab" fails a minimum of 3 with two characters, while "3" fails a
  // minimum of 5 as a number.
  struct Case {
    AIInput::InputType type;
    std::optional<std::int64_t> minimum, maximum;
    const char* text;
    bool valid;
  };
  const std::vector<Case> cases{
      // Without a form field the bounds read as a form's validator would:
      // numbers may be decimals and must be numbers, a maximum bounds numbers
      // only, and an e-mail must look like one.
      {AIInput::InputType::number, 5, std::nullopt, "abc", false},
      {AIInput::InputType::number, 5, std::nullopt, "3", false},
      {AIInput::InputType::number, 5, std::nullopt, "4.5", false},
      {AIInput::InputType::number, 5, 6, "+7", false},
      {AIInput::InputType::number, 5, 6, "6", true},
      {AIInput::InputType::number, 5, 6, "5.5", true},
      {AIInput::InputType::text, 3, std::nullopt, "ab", false},
      {AIInput::InputType::text, 3, 4, "abcde", true},
      {AIInput::InputType::email, 3, 4, "a@b", false},
      {AIInput::InputType::email, 3, 4, "a@b.org", true},
  };
  // A fresh control per row, validated without any typing, so the result rests on the configured
  // text alone.
  for (const auto& test : cases) {
    AIInput::Input input;
    input.inputType = test.type;
    input.minimum = test.minimum;
    input.maximum = test.maximum;
    input.text = test.text;
    EXPECT_EQ(make(input)->validate(), test.valid) << test.text;
  }
}

TEST_F(AIInputTest, MovingTheCaretCountsAsAnEdit) {
  AIInput::Input input;
  input.minimum = 3;
  input.inputType = AIInput::InputType::text;
  input.text = "ab";  // too short; an empty optional answer would pass, as Submit lets it
  auto control = make(input);
  EXPECT_TRUE(control->isFirstTimeTyping());
  EXPECT_FALSE(hasRedBorder(*control->textfield));
  EXPECT_EQ(control->characterCountLabel->text(), std::nullopt);
  // The text stays "ab", yet the move ends the first-time state, runs validation and reports the
  // unchanged text once. Until then the too short text was not marked.
  ui::Simulator::moveCaret(*control->textfield, 0);
  EXPECT_FALSE(control->isFirstTimeTyping());
  EXPECT_TRUE(hasRedBorder(*control->textfield));
  EXPECT_EQ(changes, std::vector<std::string>{"ab"});
}

TEST_F(AIInputTest, MultiLineEditorGrowsAndTellsItsOwner) {
  int resizes = 0;
  AIInput::Input input;
  input.isMultiline = true;
  input.placeholder = "Write here";
  input.keyboardType = ui::KeyboardType::asciiCapable;
  // The number kind picks the number pad for the single-line field, while the multi-line editor
  // keeps the keyboard type asked for above. The two differ on purpose here, so a mix-up would
  // show.
  input.inputType = AIInput::InputType::number;
  input.inputContentSizeDidChange = [&resizes](AIInput&) { ++resizes; };
  auto control = make(input);
  EXPECT_TRUE(control->textView->isDescendant(*control));
  // The single-line field still exists in multi-line mode but is in no view, and the placeholder
  // is not given to it.
  EXPECT_FALSE(control->textfield->superview());
  EXPECT_EQ(control->textfield->placeholder(), "");
  EXPECT_EQ(control->textView->keyboardType(), ui::KeyboardType::asciiCapable);
  EXPECT_EQ(control->textfield->keyboardType(), ui::KeyboardType::numberPad);

  ui::Simulator::type(*control->textView, "line");
  EXPECT_EQ(control->text(), "line");
  EXPECT_EQ(changes.back(), "line");
  // A lower bound only: how many size changes a word causes depends on the layout.
  EXPECT_GE(resizes, 1);
}

TEST_F(AIInputTest, ReturnKeyAnswersYesWithOrWithoutCallback) {
  auto control = make({});
  EXPECT_TRUE(ui::Simulator::pressReturn(*control->textfield));
  int returns = 0;
  // The callback only listens. The key is answered with true before it is set as well as after.
  control->textfieldShouldReturnCallback = [&returns] { ++returns; };
  EXPECT_TRUE(ui::Simulator::pressReturn(*control->textfield));
  EXPECT_EQ(returns, 1);
}

}  // namespace
}  // namespace talvik::testing
