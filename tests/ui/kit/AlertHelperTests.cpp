/*
 * Runs AlertHelper::showAlert on a virtual clock, so that a test decides when the queued work
 * happens. The window's root already presents a covering screen, and the alert is looked for on
 * that screen, which makes each successful lookup also a check of where it was presented. A test
 * calls showAlert, lets the clock run, inspects the alert, and after tapping an action advances
 * the clock again, since the button's callback comes after the dismissal has begun.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Talvik/ui/kit/AlertHelper.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/app/Window.hpp"

namespace talvik {
namespace {

using Button = AlertHelper::AlertButton;
using Field = AlertHelper::AlertTextField;

// A key window whose root already presents another screen.
class AlertHelperTest : public ::testing::Test {
protected:
  // The screen is presented without animation and the clock drained, so covering is in place
  // before a test body starts.
  AlertHelperTest() {
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->present(covering, false);
    clock.runUntilIdle();
  }
  // Queued work is finished while the window and its screens still exist; only then is the
  // application, which is shared between tests, reset.
  ~AlertHelperTest() override {
    clock.runUntilIdle();
    ui::Application::shared().reset();
  }

  // Looks only at what covering presents. An alert put on root instead would not be found, and the
  // result is null as well if something other than an alert is there.
  std::shared_ptr<ui::AlertController> shownAlert() const {
    return std::dynamic_pointer_cast<ui::AlertController>(covering->presentedViewController());
  }

  // Declared first, so it is built before the window and the controllers and destroyed after them.
  platform::dispatch::VirtualClock clock;
  std::shared_ptr<ui::Window> window = ui::Window::make();
  std::shared_ptr<ui::ViewController> root = ui::ViewController::make();
  std::shared_ptr<ui::ViewController> covering = ui::ViewController::make();
};

TEST_F(AlertHelperTest, AnAlertFromAnyThreadIsShownOverTheTopMostScreenOnALaterMainTurn) {
  // Joined at once, so the call has surely returned when the next check runs. The alert is still
  // missing then because it waits for a main turn, which the clock hasn't run yet.
  std::thread([] {
    AlertHelper::showAlert("The message could not be delivered.", "Failed to send message",
                           ui::AlertControllerStyle::alert,
                           {Button("OK"), Button("Cancel", ui::AlertActionStyle::cancel)},
                           {Field("Name"), std::nullopt, Field("E-mail", ui::KeyboardType::emailAddress)});
  }).join();
  EXPECT_FALSE(shownAlert());
  clock.runUntilIdle();

  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Failed to send message");
  EXPECT_EQ(alert->message(), "The message could not be delivered.");
  EXPECT_EQ(alert->preferredStyle(), ui::AlertControllerStyle::alert);
  ASSERT_EQ(alert->actions().size(), 2u);
  EXPECT_EQ(alert->actions()[0]->title(), "OK");
  EXPECT_EQ(alert->actions()[0]->style(), ui::AlertActionStyle::default_);
  EXPECT_EQ(alert->actions()[1]->style(), ui::AlertActionStyle::cancel);
  ASSERT_EQ(alert->textFields().size(), 2u) << "the absent field is skipped";
  EXPECT_EQ(alert->textFields()[0]->placeholder(), "Name");
  EXPECT_EQ(alert->textFields()[0]->keyboardType(), ui::KeyboardType::default_);
  EXPECT_EQ(alert->textFields()[1]->placeholder(), "E-mail");
  EXPECT_EQ(alert->textFields()[1]->keyboardType(), ui::KeyboardType::emailAddress);
}

TEST_F(AlertHelperTest, AChosenButtonHearsTheTypedTextAfterTheAlertWentAway) {
  std::vector<std::string> typed;
  // Starts as true, so the final check fails if the callback never runs.
  bool alertStillShown = true;
  AlertHelper::showAlert(std::nullopt, "Rename", ui::AlertControllerStyle::alert,
                         {Button("Save", std::nullopt,
                                 [&](const AlertHelper::TextFields& fields) {
                                   // Either state counts as gone: nothing presented any more, or
                                   // an alert that is already on its way out.
                                   alertStillShown = covering->presentedViewController() != nullptr &&
                                                     !covering->presentedViewController()->isBeingDismissed();
                                   for (const auto& field : fields) typed.push_back(field->text());
                                 })},
                         {Field("Name")});
  clock.runUntilIdle();
  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  alert->textFields()[0]->setText("Holiday");
  alert->tapAction("Save");
  // Moves virtual time on, so the dismissal and the callback behind it can finish.
  clock.advance(1.0);

  EXPECT_EQ(typed, std::vector<std::string>{"Holiday"});
  EXPECT_FALSE(alertStillShown);
  EXPECT_FALSE(shownAlert());
}

TEST_F(AlertHelperTest, AnActionSheetTakesNoTextFields) {
  // No value would mean that the callback never ran; 0 means that it ran without fields.
  std::optional<std::size_t> fieldsHeard;
  AlertHelper::showAlert(
      std::nullopt, "Choose", ui::AlertControllerStyle::actionSheet,
      {Button("Photos", std::nullopt, [&](const AlertHelper::TextFields& fields) { fieldsHeard = fields.size(); })},
      {Field("ignored")});
  clock.runUntilIdle();
  auto sheet = shownAlert();
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->textFields().empty());
  sheet->tapAction("Photos");
  clock.advance(1.0);
  EXPECT_EQ(fieldsHeard, 0u);
}

TEST_F(AlertHelperTest, WithoutAKeyWindowNothingIsShown) {
  // Takes the key window away before the call, so the helper finds no screen to start from.
  ui::Application::shared().reset();
  AlertHelper::showAlert("text", "title", ui::AlertControllerStyle::alert, {Button("OK")});
  clock.runUntilIdle();
  EXPECT_FALSE(shownAlert());
  // The covering screen is still where it was: the dropped alert neither replaced nor closed it.
  EXPECT_EQ(root->presentedViewController(), covering);
}

}  // namespace
}  // namespace talvik
