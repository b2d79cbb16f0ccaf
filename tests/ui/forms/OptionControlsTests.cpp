/*
 * Drives the radio button and check box controls by simulated taps and compares the row images,
 * the reported values and the selection. Each test attaches a control to the root view, configures
 * it with a selection and its options, then taps rows by index. Both controls identify an option
 * by its text, not by its row, which the last test shows with repeated texts.
 */
#include "FormsTestSupport.hpp"
#include "Talvik/ui/forms/AICheckBox.hpp"
#include "Talvik/ui/forms/AIRadioButton.hpp"
#include "Talvik/ui/forms/OptionList.hpp"
#include "tests/support/Simulator.hpp"

namespace talvik::testing {
namespace {

class OptionControlsTest : public FormsTest {
protected:
  // The image name each row shows, in row order.
  static std::vector<std::string> images(const std::vector<std::shared_ptr<ui::View>>& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows) {
      auto image = OptionList::imageViewOf(*row);
      // A row without an image gives an empty name instead of being skipped, so names and rows
      // keep the same indexes.
      names.push_back(image && image->image() ? image->image()->provenance().name : "");
    }
    return names;
  }
  // Hands the control back so that it can be made and attached in one expression.
  template <class Control>
  std::shared_ptr<Control> attach(std::shared_ptr<Control> control) {
    root->view()->addSubview(control);
    return control;
  }
};

TEST_F(OptionControlsTest, RadioShowsOneChoiceAndReportsEveryTap) {
  auto radio = attach(std::make_shared<AIRadioButton>());
  std::vector<std::string> reported;
  radio->configure({"B", {"A", "B", "C"}});
  radio->valueChangedCallback = [&reported](const std::string& option) { reported.push_back(option); };
  EXPECT_EQ(images(radio->optionViews()),
            (std::vector<std::string>{"radio-button", "radio-button-filled", "radio-button"}));

  ui::Simulator::tap(*radio->optionViews()[0]);
  // A second tap on the chosen row does not clear it: A is reported again and stays selected.
  ui::Simulator::tap(*radio->optionViews()[0]);
  EXPECT_EQ(reported, (std::vector<std::string>{"A", "A"}));
  EXPECT_EQ(radio->selectedOption(), "A");
  EXPECT_EQ(images(radio->optionViews()),
            (std::vector<std::string>{"radio-button-filled", "radio-button", "radio-button"}));

  // A selection that is not among the options is kept as given, even with no rows to show it.
  radio->configure({"Z", {}});
  EXPECT_TRUE(radio->optionViews().empty());
  EXPECT_EQ(radio->selectedOption(), "Z");
}

TEST_F(OptionControlsTest, CheckBoxReportsTheTickedSetInListOrder) {
  auto box = attach(std::make_shared<AICheckBox>());
  std::vector<std::vector<std::string>> reported;
  box->configure({std::vector<std::string>{"C"}, {"C", "A", "B"}});
  // Set after configure, so the C ticked from the start is not among the reports; only taps add to
  // them.
  box->valueChangedCallback = [&reported](const std::vector<std::string>& ticked) { reported.push_back(ticked); };
  EXPECT_TRUE(reported.empty());
  EXPECT_EQ(images(box->optionViews()),
            (std::vector<std::string>{"checkbox-checked", "checkbox-unchecked", "checkbox-unchecked"}));

  // Starting from C, the taps add B, add A, remove B, remove C and remove A. A is ticked after B
  // but reported before it, as {C, A, B}, because reports follow the option list and not the order
  // of taps.
  ui::Simulator::tap(*box->optionViews()[2]);
  ui::Simulator::tap(*box->optionViews()[1]);
  ui::Simulator::tap(*box->optionViews()[2]);
  ui::Simulator::tap(*box->optionViews()[0]);
  ui::Simulator::tap(*box->optionViews()[1]);
  const std::vector<std::vector<std::string>> expected{{"C", "B"}, {"C", "A", "B"}, {"C", "A"}, {"A"}, {}};
  EXPECT_EQ(reported, expected);
}

TEST_F(OptionControlsTest, OptionsOfTheSameTextMoveTogether) {
  auto box = attach(std::make_shared<AICheckBox>());
  box->configure({std::nullopt, {"Same", "Same"}});
  // One tap on the second row ticks both, since the two share one text.
  ui::Simulator::tap(*box->optionViews()[1]);
  EXPECT_EQ(images(box->optionViews()), (std::vector<std::string>{"checkbox-checked", "checkbox-checked"}));

  auto radio = attach(std::make_shared<AIRadioButton>());
  radio->configure({std::nullopt, {"Same", "Other", "Same"}});
  // Rows 0 and 2 both fill although a radio button holds one choice: the choice is the text
  // "Same".
  ui::Simulator::tap(*radio->optionViews()[0]);
  EXPECT_EQ(images(radio->optionViews()),
            (std::vector<std::string>{"radio-button-filled", "radio-button", "radio-button-filled"}));
}

}  // namespace
}  // namespace talvik::testing
