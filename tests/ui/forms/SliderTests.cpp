/*
 * Drags an AISlider and compares the value its callback hears with the text its label shows. The
 * fixture hangs a configured control under root and gathers the reported values in one vector,
 * which the controls of a test share. The callback is heard during the drag, while the label
 * changes only once settle() has run the pending turn.
 */
#include <cmath>
#include <limits>

#include "FormsTestSupport.hpp"
#include "Talvik/ui/forms/AISlider.hpp"
#include "tests/support/Simulator.hpp"

namespace talvik::testing {
namespace {

class AISliderTest : public FormsTest {
protected:
  std::shared_ptr<AISlider> make(AISlider::Input input) {
    auto control = std::make_shared<AISlider>();
    root->view()->addSubview(control);
    control->configure(input);
    // Set after configure, so the vector holds nothing that came before the test's own drags.
    control->valueChangedCallback = [this](float value) { reported.push_back(value); };
    return control;
  }
  std::vector<float> reported;
};

TEST_F(AISliderTest, LabelShowsTheWholeValueOneTurnAfterTheCallback) {
  auto control = make({0, 10, 0, std::nullopt});
  EXPECT_EQ(control->sliderValue->text(), "0");
  ui::Simulator::dragSlider(*control->slider, 3.7f);
  ASSERT_EQ(reported.size(), 1U);
  EXPECT_FLOAT_EQ(reported[0], 3.7f);
  EXPECT_EQ(control->sliderValue->text(), "0");
  settle();
  // The fraction is cut off: 3.7 gives 3, where rounding would give 4.
  EXPECT_EQ(control->sliderValue->text(), "3");
}

TEST_F(AISliderTest, StepSnapsFromTheMinimumAndKeepsTheFieldsOwnBounds) {
  auto control = make({0, 10, 0, 2});
  EXPECT_EQ(control->slider->minimumValue(), 0);
  EXPECT_EQ(control->slider->value(), 0);
  EXPECT_EQ(control->sliderValue->text(), "0");
  // The stops are 0, 2, 4, 6 and so on: 4.9 is nearer to 4, while 5.0 lies halfway and goes up to
  // 6.
  ui::Simulator::dragSlider(*control->slider, 4.9f);
  ui::Simulator::dragSlider(*control->slider, 5.0f);
  EXPECT_EQ(reported, (std::vector<float>{4, 6}));

  reported.clear();
  auto offset = make({1, 10, 3, 2});
  EXPECT_EQ(offset->sliderValue->text(), "3");
  // Counted from the minimum 1 the stops are 1, 3, 5, so 3.9 becomes 3. Counted from 0 it would
  // become 4.
  ui::Simulator::dragSlider(*offset->slider, 3.9f);
  EXPECT_EQ(reported, (std::vector<float>{3}));
}

TEST_F(AISliderTest, UnusableStepsCountAsNone) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  for (float step : {0.0f, -2.0f, nan, infinity}) {
    reported.clear();
    auto control = make({0, 10, 0, step});
    ui::Simulator::dragSlider(*control->slider, 3.3f);
    ASSERT_EQ(reported.size(), 1U) << step;
    EXPECT_FLOAT_EQ(reported[0], 3.3f) << step;
  }
}

TEST_F(AISliderTest, WholeNumbersOnlyFromFiniteValuesInRange) {
  EXPECT_EQ(AISlider::wholeNumber(-0.5), 0);
  EXPECT_EQ(AISlider::wholeNumber(3.99), 3);
  // A signed 64-bit integer ends near 9.22e18, so -9.2e18 still converts and 9.3e18 of either sign
  // does not.
  EXPECT_EQ(AISlider::wholeNumber(-9.2e18), static_cast<std::int64_t>(-9.2e18));
  EXPECT_EQ(AISlider::wholeNumber(9.3e18), std::nullopt);
  EXPECT_EQ(AISlider::wholeNumber(-9.3e18), std::nullopt);
  EXPECT_EQ(AISlider::wholeNumber(std::nan("")), std::nullopt);
  EXPECT_EQ(AISlider::wholeNumber(-std::numeric_limits<double>::infinity()), std::nullopt);

  // 1e30 is finite but far beyond 64 bits, so there is no whole number to show and the label stays
  // empty.
  auto control = make({-1e30f, 1e30f, 1e30f, std::nullopt});
  EXPECT_EQ(control->sliderValue->text(), "");
}

}  // namespace
}  // namespace talvik::testing
