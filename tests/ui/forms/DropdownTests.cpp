/*
 * Tests the dropdown field together with the picker overlay it opens. A tap on the dropdown shows
 * the selector inside a dimmed background in the key window; choices travel back through the
 * dropdown's callback and into its label. The selector on screen is reached through a static
 * accessor, so it outlives a test unless it is dismissed. Opening and closing are faded, and tests
 * advance the clock by 0.3 s before they look at the result.
 */
#include "FormsTestSupport.hpp"
#include "Talvik/api/appearance/CustomTheme.hpp"
#include "Talvik/ui/forms/AIDropdown.hpp"
#include "Talvik/ui/forms/AISelector.hpp"
#include "tests/support/Simulator.hpp"

namespace talvik::testing {
namespace {

class DropdownTest : public FormsTest {
protected:
  DropdownTest() {
    dropdown->configure({std::nullopt, {"Red", "Green", "Blue"}, "Colour"});
    dropdown->valueChangedCallback = [this](const std::string& text, int index) { reported.emplace_back(text, index); };
    root->view()->addSubview(dropdown);
  }
  // The current selector is shared by all tests in the process. One left open would be found by
  // the next test, so it is dismissed here and given the time to fade out.
  ~DropdownTest() override {
    if (auto selector = AISelector::current()) selector->dismiss();
    advance(0.3);
  }

  // Gives null when the tap opened nothing.
  std::shared_ptr<AISelector> open() {
    ui::Simulator::tap(*dropdown);
    advance(0.3);
    return AISelector::current();
  }
  // Searches the key window, where the overlay is placed, and gives null once the background has
  // been removed.
  static std::shared_ptr<ui::View> background() {
    auto found =
        ui::Inspector::findByAccessibilityIdentifier(*ui::Application::shared().keyWindow(), "ComponentBackgroundView");
    return found.empty() ? nullptr : found.front();
  }

  std::shared_ptr<AIDropdown> dropdown = std::make_shared<AIDropdown>();
  std::vector<std::pair<std::string, int>> reported;
};

TEST_F(DropdownTest, SelectAtOnceReportsTheFirstRow) {
  auto selector = open();
  ASSERT_TRUE(selector);
  EXPECT_EQ(selector->title->text(), "Colour");
  EXPECT_EQ(selector->alpha(), 1);
  ASSERT_TRUE(background());
  EXPECT_EQ(selector->superview(), background());
  EXPECT_EQ(selector->pickerView->numberOfRows(0), 3);
  EXPECT_EQ(selector->pickerView->title(1, 0)->string(), "Green");

  // Nobody has turned the wheel, so no change was reported yet; the button itself has to report
  // row 0.
  ui::Simulator::tap(*selector->saveButton);
  EXPECT_EQ(reported, (std::vector<std::pair<std::string, int>>{{"Red", 0}}));
  EXPECT_EQ(dropdown->label_title->text(), "Red");
  advance(0.3);
  EXPECT_FALSE(background());
  EXPECT_FALSE(AISelector::current());
}

TEST_F(DropdownTest, TheWheelReportsAsItTurnsAndCancelKeepsThat) {
  auto selector = open();
  selector->pickerView->spinTo(1);
  selector->pickerView->spinTo(2);
  // Cancel neither reports again nor undoes: the two turns stay the only reports and the label
  // keeps the last of them.
  ui::Simulator::tap(*selector->cancelButton);
  EXPECT_EQ(reported, (std::vector<std::pair<std::string, int>>{{"Green", 1}, {"Blue", 2}}));
  EXPECT_EQ(dropdown->label_title->text(), "Blue");
  advance(0.3);
  EXPECT_FALSE(AISelector::current());
}

TEST_F(DropdownTest, OnlyTheDimmedAreaCloses) {
  auto selector = open();
  // The selector lies inside the background, so a tap on its title also falls within the
  // background's area and still must not close it.
  ui::Simulator::tap(*selector->title);
  advance(0.3);
  EXPECT_EQ(AISelector::current(), selector);
  ui::Simulator::tap(*background());
  advance(0.3);
  EXPECT_FALSE(background());
  EXPECT_FALSE(AISelector::current());
  EXPECT_TRUE(reported.empty());
}

TEST_F(DropdownTest, SelectWithoutRowsClosesWithoutCallback) {
  dropdown->configure({std::nullopt, {}, "Nothing"});
  auto selector = open();
  // With no rows there is no selection, shown as -1. The button must not use that as an index and
  // just closes.
  EXPECT_EQ(selector->pickerView->selectedRow(0), -1);
  ui::Simulator::tap(*selector->saveButton);
  advance(0.3);
  EXPECT_TRUE(reported.empty());
  EXPECT_FALSE(AISelector::current());
  EXPECT_FALSE(background());
}

TEST_F(DropdownTest, PrefilledIndexShowsItsText) {
  dropdown->configure({2, {"Red", "Green", "Blue"}, "Colour"});
  EXPECT_EQ(dropdown->label_title->text(), "Blue");
  // Index 7 lies outside a list of one, so the label is not touched and still reads "Blue" from
  // the configuration before.
  dropdown->configure({7, {"Red"}, "Colour"});
  EXPECT_EQ(dropdown->label_title->text(), "Blue");
}

TEST_F(DropdownTest, LightAndDarkSwitchRepaintsWithTheTheme) {
  auto selector = open();
  ThemeColors theme;
  theme.inputText = ui::Color::rgba(0.1, 0.2, 0.3);
  theme.inputBackground = ui::Color::rgba(0.9, 0.9, 0.8);
  ThemeManager::shared()->setUserTheme(CustomTheme(theme));
  // Counted after the theme is set and before the style switch, so that a higher number below is
  // due to the switch.
  const auto reloads = selector->pickerView->reloadCount();
  ui::Application::shared().setUserInterfaceStyle(ui::UserInterfaceStyle::dark);
  EXPECT_EQ(dropdown->label_title->textColor(), *theme.inputText);
  EXPECT_EQ(dropdown->imageView->tintColor(), *theme.inputText);
  EXPECT_EQ(selector->title->textColor(), *theme.inputText);
  EXPECT_GT(selector->pickerView->reloadCount(), reloads);
  // The rows carry their colour inside their attributed titles, which is why the picker has to
  // reload to show the new theme.
  EXPECT_EQ(selector->pickerView->title(0, 0)->value<ui::Color>(ui::AttributeKey::foregroundColor, 0),
            *theme.inputText);
}

}  // namespace
}  // namespace talvik::testing
