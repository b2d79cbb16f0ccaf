/*
 * Shows messages through AIAlert::displayNativeMessage and inspects the alert controller that
 * comes up. The call only schedules the alert, so a test runs settle() before looking for it, and
 * again after a tap before reading what the button's callback recorded. Buttons become actions in
 * the order given, and the text fields reach the callback as live fields whose text is read at
 * that moment. The alert is found through the inspector, on whichever controller presents it.
 */
#include "Talvik/ui/kit/AIAlert.hpp"
#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "tests/support/Simulator.hpp"
#include "tests/ui/kit/KitTestSupport.hpp"

namespace talvik::testing {
namespace {

class AIAlertTest : public KitTest {
protected:
  // Takes the last of the alerts on screen and gives null when there is none, so a test asserts
  // the result before using it.
  std::shared_ptr<ui::AlertController> shownAlert() const {
    auto alerts = ui::Inspector::alertsOnScreen();
    return alerts.empty() ? nullptr : alerts.back();
  }

  // Keeps the order of the actions, which lets a comparison check order and number at once.
  static std::vector<std::string> titles(const ui::AlertController& alert) {
    std::vector<std::string> found;
    for (const auto& action : alert.actions()) found.push_back(action->title());
    return found;
  }
};

TEST_F(AIAlertTest, ReadyMadeButtons) {
  // The style matters beyond the title: discard shares the cancel style, while no is an ordinary
  // action. A button made without a callback must hold an empty one, which the bool conversion in
  // the loop tells apart.
  struct Case {
    AIAlert::AlertButton button;
    std::string title;
    ui::AlertActionStyle style;
    bool hasCallback;
  };
  const Case cases[] = {
      {AIAlert::AlertButton::okay(), "Okay", ui::AlertActionStyle::default_, false},
      {AIAlert::AlertButton::cancel(), "Cancel", ui::AlertActionStyle::cancel, false},
      {AIAlert::AlertButton::discard(), "Discard", ui::AlertActionStyle::cancel, false},
      {AIAlert::AlertButton::yes([](const AIAlert::TextFields&) {}), "Yes", ui::AlertActionStyle::default_, true},
      {AIAlert::AlertButton::no([](const AIAlert::TextFields&) {}), "No", ui::AlertActionStyle::default_, true},
      {AIAlert::AlertButton("Later"), "Later", ui::AlertActionStyle::default_, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.button.title, c.title);
    EXPECT_EQ(c.button.style, c.style);
    EXPECT_EQ(static_cast<bool>(c.button.callback), c.hasCallback);
  }
}

TEST_F(AIAlertTest, ShowsOnALaterTurnWithItsTextsAndActionsInOrder) {
  AIAlert::displayNativeMessage("The file is too large.", "Error", ui::AlertControllerStyle::alert,
                                {AIAlert::AlertButton::okay(), AIAlert::AlertButton::cancel()});
  // Nothing may be on screen before the pending turn has run, even though the call has returned.
  EXPECT_FALSE(shownAlert());
  settle();
  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Error");
  EXPECT_EQ(alert->message(), "The file is too large.");
  EXPECT_EQ(titles(*alert), (std::vector<std::string>{"Okay", "Cancel"}));
  EXPECT_EQ(alert->actions()[1]->style(), ui::AlertActionStyle::cancel);
}

TEST_F(AIAlertTest, CallbacksReadTheTextAsTypedAndAbsentFieldsAreSkipped) {
  std::vector<std::string> typed;
  // The text is read when the button is chosen, not when the alert is built. The fields are still
  // empty at that earlier time.
  auto save = AIAlert::AlertButton::yes([&typed](const AIAlert::TextFields& fields) {
    for (const auto& field : fields) typed.push_back(field->text());
  });
  AIAlert::displayNativeMessage(std::nullopt, "Rename", ui::AlertControllerStyle::alert, {save},
                                std::vector<std::optional<AIAlert::AlertTextField>>{
                                    AIAlert::AlertTextField("First"), std::nullopt,
                                    AIAlert::AlertTextField("Last", ui::KeyboardType::emailAddress)});
  settle();
  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  // Three entries went in and two fields come out: the absent one leaves no gap, so "Last" moves
  // up to index 1.
  ASSERT_EQ(alert->textFields().size(), 2u);
  EXPECT_EQ(alert->textFields()[0]->placeholder(), "First");
  EXPECT_EQ(alert->textFields()[1]->placeholder(), "Last");
  EXPECT_EQ(alert->textFields()[1]->keyboardType(), ui::KeyboardType::emailAddress);
  ASSERT_TRUE(ui::Simulator::type(*alert->textFields()[0], "Ada"));
  ASSERT_TRUE(ui::Simulator::type(*alert->textFields()[1], "Lovelace"));
  ASSERT_TRUE(alert->tapAction("Yes"));
  settle();
  // Read after settle(), when the callback has run and the alert has gone.
  EXPECT_EQ(typed, (std::vector<std::string>{"Ada", "Lovelace"}));
  EXPECT_FALSE(shownAlert());
}

TEST_F(AIAlertTest, AnActionSheetTakesNoTextFieldsAndIsShownOverTheTopMostController) {
  // A second screen on top of root. The sheet has to come from this one, since root is already
  // presenting.
  auto presented = ui::ViewController::make();
  root->present(presented, false);
  settle();
  // Starts empty to tell two outcomes apart: no value means the callback never ran, 0 means it ran
  // and got no fields.
  std::optional<std::size_t> received;
  AIAlert::displayNativeMessage(
      "Pick one", std::nullopt, ui::AlertControllerStyle::actionSheet,
      {AIAlert::AlertButton("Go", std::nullopt,
                            [&received](const AIAlert::TextFields& fields) { received = fields.size(); })},
      std::vector<AIAlert::AlertTextField>{AIAlert::AlertTextField("ignored")});
  settle();
  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->presentingViewController(), presented);
  EXPECT_TRUE(alert->textFields().empty());
  ASSERT_TRUE(alert->tapAction("Go"));
  settle();
  EXPECT_EQ(received, 0u);
}

TEST_F(AIAlertTest, AnAlertWithoutButtonsHasNoActionsAndNothingShowsWithoutAKeyWindow) {
  AIAlert::displayNativeMessage("Just so you know", std::nullopt, ui::AlertControllerStyle::alert, {});
  settle();
  ASSERT_TRUE(shownAlert());
  EXPECT_TRUE(shownAlert()->actions().empty());
  // Closed before the second half, so that the last check can't find this alert and take it for
  // the "Lost" one.
  shownAlert()->dismiss(false);
  settle();

  // The reset takes the key window away. The message then has no controller to be shown on and is
  // dropped, even after its turn has run.
  ui::Application::shared().reset();
  AIAlert::displayNativeMessage("Lost", std::nullopt, ui::AlertControllerStyle::alert, {AIAlert::AlertButton::okay()});
  settle();
  EXPECT_FALSE(shownAlert());
}

}  // namespace
}  // namespace talvik::testing
