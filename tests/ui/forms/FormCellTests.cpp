/*
 * Tests the chat cell that shows a form, from building its rows to handing over the answers. The
 * fixture owns one cell with a message and submit and cancel callbacks. Its show method sets the
 * form and builds the rows, and its helpers then find the controls by type and work them as a user
 * would. Answers entered through the controls are read back with collectedValues or seen in the
 * submitted list. Dropdown choices go through a shared selector, and files and photos through
 * pickers on the root controller, so those steps need time to finish before the next one.
 */
#include <filesystem>
#include <fstream>

#include "FormFixtures.hpp"
#include "FormsTestSupport.hpp"
#include "Talvik/ui/forms/AICheckBox.hpp"
#include "Talvik/ui/forms/AIDropdown.hpp"
#include "Talvik/ui/forms/AIFileUpload.hpp"
#include "Talvik/ui/forms/AIInput.hpp"
#include "Talvik/ui/forms/AIRadioButton.hpp"
#include "Talvik/ui/forms/AISelector.hpp"
#include "Talvik/ui/forms/AISlider.hpp"
#include "Talvik/ui/forms/FormCell.hpp"
#include "platform/ui/pickers/DocumentPickerViewController.hpp"
#include "platform/ui/pickers/PhotoPickerViewController.hpp"
#include "tests/support/Simulator.hpp"

namespace talvik::testing {
namespace {

using Validators = std::vector<FormFieldValidatorDTO>;
using Value = FormCell::FieldValue;

// Gives one field for each kind of control, with both a photo box and a file box. The order
// matters to the tests: it fixes the rows, the control indexes in fillEverything and which problem
// is met first. Only "story" is optional. The last field has a type the cell does not know. Though
// required, it gets no row and does not hold up submitting.
std::vector<FormFieldDTO> everyKindOfField() {
  auto name = field("TEXT", "name", true, Validators{validator(3)});
  name.texts.helpText = "As on your card";
  name.texts.placeholderText = "Your name";
  auto range = field("RANGE", "score", true, Validators{validator(0, 10)});
  range.attributes = FormFieldAttributesDTO{2.0, std::nullopt};
  auto photo = field("FILE", "photo", true);
  photo.texts.placeholderText = "Add a photo";
  return {
      name,
      field("EMAIL", "email", true, Validators{validator(std::nullopt, std::nullopt, 40)}),
      field("NUMBER", "age", true, Validators{validator(18, 120)}),
      field("TEXTAREA", "story", false),
      range,
      withOptions(field("SELECT", "colour", true), {{"Red", "r"}, {"Green", "g"}}),
      photo,
      field("FILE", "receipt", true),
      withOptions(field("RADIO", "size", true), {{"Small", "s"}, {"Large", "l"}}),
      withOptions(field("CHECKBOX", "topics", true), {{"Billing", "bill"}, {"Delivery", "ship"}, {"Other", "x"}}),
      field("COLOUR_PICKER", "tint", true),
  };
}

class FormCellTest : public FormsTest {
protected:
  // The cell has its message and callbacks before a test builds a form in it. The callbacks record
  // the message they are given, so a test can check that it is the same object.
  FormCellTest() {
    std::filesystem::create_directories(directory);
    root->view()->addSubview(cell);
    cell->chatMessage = message;
    cell->submitCallback = [this](const std::shared_ptr<ChatMessage>& sent) { submitted.push_back(sent); };
    cell->cancelCallback = [this](const std::shared_ptr<ChatMessage>& sent) { cancelled.push_back(sent); };
  }
  ~FormCellTest() override {
    if (root->presentedViewController()) root->dismiss(false);
    // The selector is reached through a static function and not through the root controller, so it
    // needs closing of its own. The wait that follows is the same as the one used after saving a
    // choice.
    if (auto selector = AISelector::current()) selector->dismiss();
    advance(0.3);
  }

  void show(std::shared_ptr<FormDTO> form) {
    // The form is set before the rows are built, as buildForm draws whatever form the cell holds
    // at that moment.
    cell->form = std::move(form);
    cell->buildForm();
    settle();
  }
  template <class T>
  std::shared_ptr<T> control(std::size_t index = 0) {
    // The index counts controls of type T, not fields: the photo is the seventh field but
    // AIFileUpload 0. Past the end the result is null, which a test can check before using it.
    auto all = ui::Inspector::findAll<T>(*cell->contentView());
    return index < all.size() ? all[index] : nullptr;
  }
  std::vector<std::string> rowTexts() {
    std::vector<std::string> texts;
    for (const auto& row : cell->stackView->arrangedSubviews()) {
      // Label and help rows give their text, and a row without a text gives its type name. A list
      // such as "Label a", "AIInput" thus shows both the order and the kind of the rows.
      auto text = ui::Inspector::textOf(*row);
      texts.push_back(text ? *text : row->typeName());
    }
    return texts;
  }
  void chooseFromSheet(AIFileUpload& upload, const std::string& action) {
    // The box is passed in because the full form has two of them.
    ui::Simulator::tap(*upload.viewBackground());
    settle();
    ASSERT_TRUE(ui::Simulator::tapAlertAction(action));
    settle();
  }
  void pickPhoto(AIFileUpload& upload, std::shared_ptr<ui::Image> image) {
    chooseFromSheet(upload, "Photo Library");
    auto picker = std::dynamic_pointer_cast<ui::PhotoPickerViewController>(root->presentedViewController());
    ASSERT_TRUE(picker);
    picker->simulatePick({{ui::ItemProvider::withImage(std::move(image)), std::nullopt}});
    advance(1);
  }
  void pickFile(AIFileUpload& upload, const std::string& name, const std::string& content) {
    const auto path = directory / name;
    std::ofstream(path, std::ios::binary) << content;
    chooseFromSheet(upload, "Files");
    auto picker = std::dynamic_pointer_cast<ui::DocumentPickerViewController>(root->presentedViewController());
    ASSERT_TRUE(picker);
    picker->simulatePick({path});
    // The simulated pick leaves the document picker open, so it is closed here. The photo helper
    // has no such step.
    root->dismiss(false);
    settle();
  }
  void chooseInDropdown(AIDropdown& dropdown, int row) {
    ui::Simulator::tap(dropdown);
    // The selector needs this time to appear before it can be looked up.
    advance(0.3);
    auto selector = AISelector::current();
    ASSERT_TRUE(selector);
    // Rows count from 0, so row 1 of the colour field is "Green". Spinning is followed by a tap on
    // the save button, which closes the round.
    selector->pickerView->spinTo(row);
    ui::Simulator::tap(*selector->saveButton);
    advance(0.3);
  }
  // Fills every field of everyKindOfField() with a valid answer.
  void fillEverything() {
    // Text inputs 0 to 3 are name, email, age and story. The first three are typed into a text
    // field, while the story is multiline and is typed into a text view.
    ui::Simulator::type(*control<AIInput>(0)->textfield, "Ann Lee");
    ui::Simulator::type(*control<AIInput>(1)->textfield, "ann@example.org");
    ui::Simulator::type(*control<AIInput>(2)->textfield, "42");
    ui::Simulator::type(*control<AIInput>(3)->textView, "It arrived broken.");
    // The slider does not keep 6.6: the tests expect it to stand at 6 and the answer to be "6".
    ui::Simulator::dragSlider(*control<AISlider>()->slider, 6.6f);
    chooseInDropdown(*control<AIDropdown>(), 1);
    pickPhoto(*control<AIFileUpload>(0), photo);
    pickFile(*control<AIFileUpload>(1), "receipt.txt", "paid");
    ui::Simulator::tap(*control<AIRadioButton>()->optionViews()[1]);
    // The third topic is ticked before the first, yet the expected answer is "bill,x", so the
    // answer does not follow the order of the taps.
    ui::Simulator::tap(*control<AICheckBox>()->optionViews()[2]);
    ui::Simulator::tap(*control<AICheckBox>()->optionViews()[0]);
  }
  std::optional<std::string> alertText() {
    auto alert = shownAlert();
    // Without an alert the result is empty, which equals no message, so a comparison with an
    // expected text fails instead of crashing.
    if (!alert) return std::nullopt;
    EXPECT_EQ(alert->title(), "Error");
    return alert->message();
  }
  void dismissAlert() {
    ui::Simulator::tapAlertAction("Okay");
    settle();
  }

  const std::filesystem::path directory = fileLocations.files / "picked";
  std::shared_ptr<FormCell> cell = std::make_shared<FormCell>();
  std::shared_ptr<ChatMessage> message = ChatMessage::fromUserText("form message");
  std::shared_ptr<ui::Image> photo = ui::Image::placeholder({30, 20});
  std::vector<std::shared_ptr<ChatMessage>> submitted;
  std::vector<std::shared_ptr<ChatMessage>> cancelled;
};

TEST_F(FormCellTest, ActiveFormShowsOneLabelledControlPerKnownField) {
  show(makeForm(everyKindOfField()));
  // Ten known fields give a label and a control each, and the help text of "name" adds one row
  // after its control, making 21. Required labels end in " *", and "tint" appears nowhere.
  const std::vector<std::string> expected{
      "Label name *",  "AIInput",        "As on your card", "Label email *",   "AIInput",      "Label age *",
      "AIInput",       "Label story",    "AIInput",         "Label score *",   "AISlider",     "Label colour *",
      "AIDropdown",    "Label photo *",  "AIFileUpload",    "Label receipt *", "AIFileUpload", "Label size *",
      "AIRadioButton", "Label topics *", "AICheckBox"};
  EXPECT_EQ(rowTexts(), expected);
  EXPECT_EQ(cell->titleLabel->text(), "Tell us more");
  EXPECT_TRUE(cell->titleImage->isDescendant(*cell->containerView));
  EXPECT_EQ(cell->buttonSubmit->title(), "Send");
  EXPECT_EQ(cell->buttonCancel->title(), "Skip");
  EXPECT_EQ(control<AIInput>(0)->textfield->placeholder(), "Your name");
  EXPECT_EQ(control<AIInput>(1)->textfield->keyboardType(), ui::KeyboardType::emailAddress);
  EXPECT_EQ(control<AIInput>(2)->textfield->keyboardType(), ui::KeyboardType::decimalPad);
  EXPECT_TRUE(control<AIInput>(3)->isMultiline());
  EXPECT_EQ(control<AIInput>(1)->characterCountLabel->text(), "0/40");
  EXPECT_EQ(control<AIFileUpload>(0)->label_title->text(), "Add a photo");
  EXPECT_EQ(control<AISlider>()->slider->maximumValue(), 10);
  EXPECT_EQ(control<AIDropdown>()->dataTitle, "Label colour");
}

TEST_F(FormCellTest, EveryStateDrawsItsOwnContent) {
  // Passing no title is what keeps the title label out of the cell.
  auto form = makeForm({field("TEXT", "a"), field("TEXT", "b")}, std::nullopt);
  show(form);
  EXPECT_FALSE(cell->titleLabel->superview());
  EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Label a", "AIInput", "Label b", "AIInput"}));

  // Only "a" is answered. In the text below, "b" still gets its label, followed by an empty line
  // where the answer would be.
  form->setSubmittedFields({{"a", "Apple"}});
  form->state.send(FormSate::submitted);
  // The test rebuilds after each change of state, and the same cell must drop what the state
  // before had drawn.
  cell->buildForm();
  EXPECT_FALSE(cell->stackView->superview());
  EXPECT_EQ(cell->label_reset->text(), "\nLabel a\nApple\n\nLabel b\n\n\n");
  // Position 0 is the leading line break, so position 1 is the first letter of "Label a", which
  // must be bold.
  EXPECT_EQ(cell->label_reset->attributedText()->value<ui::Font>(ui::AttributeKey::font, 1), ui::Font::boldSystem(14));

  form->state.send(FormSate::cancelled);
  cell->buildForm();
  EXPECT_EQ(cell->label_reset->text(), "\nYou skipped the form.");

  // In these two states the cell must end up with no content at all, not even the text of the
  // skipped form.
  for (auto state : {FormSate::unanswered, FormSate::errored}) {
    form->state.send(state);
    cell->buildForm();
    EXPECT_TRUE(cell->contentView()->subviews().empty());
  }
}

TEST_F(FormCellTest, FilledFormIsHandedOverWithEveryAnswer) {
  show(makeForm(everyKindOfField()));
  fillEverything();
  ui::Simulator::tap(*cell->buttonSubmit);
  settle();
  // The alert text is read only if the expectation fails. When it holds there is no alert and
  // nothing to dereference.
  EXPECT_FALSE(shownAlert()) << *alertText();
  ASSERT_EQ(submitted.size(), 1U);
  EXPECT_EQ(submitted[0], message);
  EXPECT_TRUE(console.contains("Submit button clicked"));
  // Answers are keyed by slug and carry values instead of labels. Numbers and the slider answer
  // are text, while the photo and the file have kinds of their own. The map is compared whole, so
  // an entry for "tint" would fail the test.
  const std::map<std::string, Value> expected{
      {"name", Value::text("Ann Lee")}, {"email", Value::text("ann@example.org")},
      {"age", Value::text("42")},       {"story", Value::text("It arrived broken.")},
      {"score", Value::text("6")},      {"colour", Value::text("g")},
      {"photo", Value::image(photo)},   {"receipt", Value::fileData({'p', 'a', 'i', 'd'}, "receipt.txt")},
      {"size", Value::text("l")},       {"topics", Value::text("bill,x")},
  };
  EXPECT_EQ(cell->collectedValues(), expected);
}

TEST_F(FormCellTest, InvalidAnswersShowTheFirstProblemAndSubmitNothing) {
  show(makeForm(everyKindOfField()));
  ui::Simulator::tap(*cell->buttonSubmit);
  settle();
  // Many required fields are empty here, but checking stops at the first one, so the alert and the
  // error map both name "name" alone.
  EXPECT_EQ(alertText(), "name: This field is required.");
  EXPECT_EQ(cell->errorMessages, (std::map<std::string, std::string>{{"name", "This field is required."}}));
  dismissAlert();

  fillEverything();
  struct Case {
    std::function<void()> spoil;
    std::function<void()> repair;
    std::string alert;
  };
  // These references are used throughout the loop, so the cell must not be rebuilt before it ends:
  // the fields could be gone.
  auto& name = *control<AIInput>(0)->textfield;
  auto& email = *control<AIInput>(1)->textfield;
  auto& age = *control<AIInput>(2)->textfield;
  // Each spoiling step breaks one answer and its repair makes it valid again. Without the repair,
  // a later case would show the earlier field's alert. "Ann Lee" less 6 characters is "A", below
  // the minimum of 3, and "nn" makes it "Ann", which just meets it. "42" with "0" becomes 420,
  // above 120.
  const std::vector<Case> cases{
      {[&] { ui::Simulator::deleteBackward(name, 6); }, [&] { ui::Simulator::type(name, "nn"); },
       "name: Text is too short. Minimum length is 3."},
      {[&] { ui::Simulator::type(email, " x"); }, [&] { ui::Simulator::deleteBackward(email, 2); },
       "email: Please enter a valid email address."},
      {[&] { ui::Simulator::type(age, "0"); }, [&] { ui::Simulator::deleteBackward(age); },
       "age: Number is too large. Maximum value is 120."},
      {[&] { ui::Simulator::deleteBackward(age, 2); }, [&] { ui::Simulator::type(age, "42"); },
       "age: This field is required."},
      {[&] { ui::Simulator::tap(*control<AIFileUpload>(1)->buttonRemove()); },
       [&] { pickFile(*control<AIFileUpload>(1), "again.txt", "x"); }, "receipt: This field is required."},
  };
  for (const auto& test : cases) {
    test.spoil();
    settle();
    ui::Simulator::tap(*cell->buttonSubmit);
    settle();
    EXPECT_EQ(alertText(), test.alert);
    dismissAlert();
    test.repair();
    settle();
  }
  EXPECT_TRUE(submitted.empty());
  // After the last repair the same form goes through, which shows that the refusals left nothing
  // behind that blocks it.
  ui::Simulator::tap(*cell->buttonSubmit);
  settle();
  EXPECT_FALSE(shownAlert());
  EXPECT_EQ(submitted.size(), 1U);
}

TEST_F(FormCellTest, TheRedBorderWhileTypingAndSubmitJudgeEveryAnswerAlike) {
  struct Case {
    FormFieldDTO field;
    std::string typed;  // an empty text is typed and then deleted
    bool accepted;
  };
  // The bound of 5 is tried with 4.5 and 5.5, so a check that rounded 4.5 up to 5 would let it
  // pass and be noticed.
  const auto numberAtLeast5 = [] { return field("NUMBER", "n", false, Validators{validator(5)}); };
  // The first two cases differ in the validator argument: "abcde" passes a maximum of 4 but not a
  // greatest length of 4. "+7" must be read as a signed number to be found above 6. An optional
  // field may be emptied despite a minimum length of 3, while a required one may not.
  const std::vector<Case> cases{
      {field("TEXT", "t", false, Validators{validator(std::nullopt, 4)}), "abcde",
       true},  // a maximum bounds numbers only
      {field("TEXT", "t", false, Validators{validator(std::nullopt, std::nullopt, 4)}), "abcde", false},
      {field("TEXT", "t", false, Validators{validator(3)}), "ab", false},
      {field("TEXT", "t", false, Validators{validator(3)}), "", true},  // cleared optional answer
      {field("TEXT", "t", true), "", false},                            // cleared required answer
      {field("TEXT", "t", false, Validators{validator(std::nullopt, std::nullopt, std::nullopt, "^[0-9]+$")}), "12a",
       false},
      {numberAtLeast5(), "4.5", false},
      {numberAtLeast5(), "5.5", true},
      {numberAtLeast5(), "abc", false},
      {field("NUMBER", "n", false, Validators{validator(std::nullopt, 6)}), "+7", false},
      {field("EMAIL", "e", false, Validators{validator(std::nullopt, std::nullopt, 40)}), "ann@example", false},
      {field("EMAIL", "e", false, Validators{validator(std::nullopt, std::nullopt, 40)}), "ann@example.org", true},
      {field("TEXTAREA", "s", false, Validators{validator(3)}), "ab", false},
  };
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const auto& c = cases[index];
    SCOPED_TRACE(c.field.slug + " \"" + c.typed + "\"");
    auto answered = c.field;
    answered.slug += std::to_string(index);  // a fresh answer for every case
    show(makeForm({answered}));
    auto input = control<AIInput>();
    ASSERT_TRUE(input);
    // The cast gives both branches the common base type, which the conditional operator would not
    // work out from two different view classes.
    ui::View& editor = input->isMultiline() ? static_cast<ui::View&>(*input->textView) : *input->textfield;
    // The field is edited and then emptied, so that the border is judged after typing and not on
    // an untouched field.
    if (c.typed.empty()) {
      ui::Simulator::type(editor, "x");
      ui::Simulator::deleteBackward(editor);
    } else {
      ui::Simulator::type(editor, c.typed);
    }
    settle();
    // Read before submitting, so that it shows the verdict reached while typing.
    const bool redBorder = editor.layer()->borderWidth() == 1;
    // The submitted list grows over the cases, so acceptance is seen as growth from this count.
    const auto before = submitted.size();
    ui::Simulator::tap(*cell->buttonSubmit);
    settle();
    const bool accepted = submitted.size() > before;
    // A refusal leaves an alert open, which would be in the way of the next case.
    if (!accepted) dismissAlert();
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(redBorder, !accepted);
  }
}

TEST_F(FormCellTest, CancelNeedsNoValidAnswers) {
  show(makeForm(everyKindOfField()));
  // The form is left empty, so submitting it would be refused. The callback is expected by the
  // time the tap returns, with no settling in between.
  ui::Simulator::tap(*cell->buttonCancel);
  EXPECT_EQ(cancelled, std::vector<std::shared_ptr<ChatMessage>>{message});
  EXPECT_TRUE(console.contains("Cancel button clicked"));
  EXPECT_FALSE(shownAlert());
}

TEST_F(FormCellTest, RebuiltCellShowsWhatWasEntered) {
  show(makeForm(everyKindOfField()));
  fillEverything();
  // Builds again from the same form without clearing anything, so the controls have to be refilled
  // from the answers already given.
  cell->buildForm();
  settle();
  EXPECT_EQ(control<AIInput>(0)->text(), "Ann Lee");
  EXPECT_EQ(control<AIInput>(3)->text(), "It arrived broken.");
  EXPECT_EQ(control<AISlider>()->slider->value(), 6);
  EXPECT_EQ(control<AIDropdown>()->label_title->text(), "Green");
  EXPECT_EQ(control<AIFileUpload>(0)->imageView->image(), photo);
  EXPECT_EQ(control<AIFileUpload>(1)->label_title->text(), "receipt.txt");
  // The controls hold labels such as "Large", while the collected answer for the same choice is
  // the value "l".
  EXPECT_EQ(control<AIRadioButton>()->selectedOption(), "Large");
  EXPECT_EQ(control<AICheckBox>()->selectedOptions(), (std::set<std::string>{"Billing", "Other"}));
  // Taken after the rebuild and before submitting, so the last check shows that submitting does
  // not alter the answers.
  const auto before = cell->collectedValues();
  ui::Simulator::tap(*cell->buttonSubmit);
  settle();
  EXPECT_EQ(submitted.size(), 1U);
  EXPECT_EQ(cell->collectedValues(), before);
}

TEST_F(FormCellTest, GrowingTextAreaAsksTheTableForNewHeights) {
  auto table = std::make_shared<ui::TableView>();
  // The table is set before the form is built, so it is there for the first change of the text.
  cell->containingTableView = table;
  show(makeForm({field("TEXTAREA", "story")}));
  ui::Simulator::type(*control<AIInput>()->textView, "one");
  EXPECT_GE(table->endUpdatesCount(), 1U);
  // Whether animations are enabled is one setting for the views as a whole, so it must be on again
  // once the heights are updated.
  EXPECT_TRUE(ui::View::areAnimationsEnabled());
}

TEST_F(FormCellTest, ReuseForgetsTheForm) {
  show(makeForm(everyKindOfField()));
  ui::Simulator::type(*control<AIInput>(0)->textfield, "Ann");
  // Disabled first, so that the checks after the reuse show the buttons being switched back on and
  // not merely left alone.
  cell->setButtonsEnabled(false);
  EXPECT_FALSE(cell->buttonSubmit->isEnabled());
  cell->prepareForReuse();
  EXPECT_TRUE(console.contains("FormCell - prepareForReuse called"));
  // A table hands a reused cell to another row, so rows, form and message of the old one must be
  // gone before the next form is set.
  EXPECT_TRUE(cell->contentView()->subviews().empty());
  EXPECT_TRUE(cell->formFields.empty());
  EXPECT_FALSE(cell->form);
  EXPECT_FALSE(cell->chatMessage);
  EXPECT_TRUE(cell->buttonSubmit->isEnabled());
  EXPECT_TRUE(cell->buttonCancel->isEnabled());
  EXPECT_EQ(cell->contentView()->tag(), 1);
  EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::none);
}

}  // namespace
}  // namespace talvik::testing
