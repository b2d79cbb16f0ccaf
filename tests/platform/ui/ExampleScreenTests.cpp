/*
 * Drives a small feedback form from its first push to the back button, acting on it the way a user
 * would. Typing posts a text change that enables the send button, a tap on that button presents a
 * confirmation alert, and the alert's send action records the text and clears the form. The test
 * finds views by text or accessibility identifier and then taps or types through the simulator.
 * Animated transitions run on the test clock, so it is advanced before a step relies on one having
 * ended.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.hpp"
#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/controls/Button.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/screens/NavigationController.hpp"
#include "tests/support/Simulator.hpp"
#include "platform/ui/controls/StackView.hpp"
#include "platform/ui/text/TextView.hpp"

using namespace ui;
using ui::test::UiTest;

namespace {

// A small feedback screen: a title, a status line, a text view and a send
// button that asks for confirmation before it "sends".
class FeedbackScreen : public ViewController {
public:
  std::vector<std::string> sent;

  void viewDidLoad() override {
    setTitle("Feedback");
    auto stack = StackView::make();
    stack->setAxis(LayoutAxis::vertical);
    stack->setSpacing(8);
    stack->setTranslatesAutoresizingMaskIntoConstraints(false);

    auto heading = Label::make();
    heading->setText("Tell us more");
    status_ = Label::make();
    status_->setText("Nothing sent");
    status_->setAccessibilityIdentifier("status");
    input_ = TextView::make();
    input_->setAccessibilityIdentifier("input");
    send_ = Button::make(ButtonType::system);
    send_->setTitle("Send");
    send_->setEnabled(false);

    for (const std::shared_ptr<View>& view : std::vector<std::shared_ptr<View>>{heading, status_, input_, send_})
      stack->addArrangedSubview(view);
    view()->addSubview(stack);
    // No bottom edge is pinned, so the stack's height comes from its arranged views. The negative
    // trailing constant is an inset: in a view 320 wide the stack runs from 20 to 300.
    LayoutConstraint::activate({
        stack->topAnchor().equalTo(view()->safeAreaLayoutGuide()->topAnchor(), 16),
        stack->leadingAnchor().equalTo(view()->leadingAnchor(), 20),
        stack->trailingAnchor().equalTo(view()->trailingAnchor(), -20),
    });

    // The screen owns the button and the observer token, so a strong capture in their closures
    // could keep the screen alive through its own members. Both closures check the weak handle
    // before use.
    Weak<FeedbackScreen> weak(this);
    textObserver_ = NotificationCenter::defaultCenter()->addObserver(
        notifications::textViewTextDidChange, input_.get(), nullptr, [weak](const Notification&) {
          if (auto* screen = weak.get()) screen->send_->setEnabled(!screen->input_->text().empty());
        });
    send_->addAction(Action::make([weak](Action&) {
                       if (auto* screen = weak.get()) screen->confirm();
                     }),
                     ControlEvents::touchUpInside);
  }

private:
  void confirm() {
    view()->endEditing(true);
    auto alert = AlertController::make("Send feedback?", input_->text());
    Weak<FeedbackScreen> weak(this);
    alert->addAction(AlertAction::make("Cancel", AlertActionStyle::cancel));
    alert->addAction(AlertAction::make("Send", AlertActionStyle::default_, [weak](AlertAction&) {
      auto* screen = weak.get();
      if (!screen) return;
      // The text is stored before the field is cleared two lines below, and the count shown is
      // taken after the push, so the first message gives "Sent 1".
      screen->sent.push_back(screen->input_->text());
      screen->status_->setText("Sent " + std::to_string(screen->sent.size()));
      screen->input_->setText("");
      // Disabled directly, so that the state after sending does not depend on whether clearing the
      // text from code posts a change notification.
      screen->send_->setEnabled(false);
    }));
    present(alert, true);
  }

  std::shared_ptr<Label> status_;
  std::shared_ptr<TextView> input_;
  std::shared_ptr<Button> send_;
  std::shared_ptr<NotificationToken> textObserver_;
};

}  // namespace

class ExampleScreenTest : public UiTest {};

TEST_F(ExampleScreenTest, DrivenEntirelyThroughTheSimulator) {
  auto screen = std::make_shared<FeedbackScreen>();
  auto navigation = NavigationController::make(std::make_shared<ViewController>());
  auto window = showWindow(navigation);
  navigation->pushViewController(screen, true);
  clock.advance(ViewController::transitionDuration);
  ASSERT_EQ(navigation->topViewController(), screen);
  EXPECT_EQ(screen->navigationItem()->title(), "Feedback");

  View& root = *window;
  auto send = Inspector::findByText(root, "Send");
  auto input = Inspector::findByAccessibilityIdentifier(root, "input");
  auto status = std::dynamic_pointer_cast<Label>(Inspector::findByAccessibilityIdentifier(root, "status").at(0));
  ASSERT_EQ(send.size(), 1u);
  ASSERT_EQ(input.size(), 1u);
  EXPECT_EQ(Inspector::findAll<Label>(root).size(), 3u);  // heading, status and the button's title

  EXPECT_FALSE(Simulator::tap(*send[0]));  // disabled until there is text
  EXPECT_TRUE(Simulator::type(*input[0], "Great service"));
  EXPECT_TRUE(input[0]->isFirstResponder());
  EXPECT_TRUE(Simulator::tap(*send[0]));
  // The tap ran confirm(), which ends editing before it presents the alert.
  EXPECT_FALSE(input[0]->isFirstResponder());

  auto alerts = Inspector::alertsOnScreen();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->message(), "Great service");
  EXPECT_TRUE(Simulator::tapAlertAction("Cancel"));
  EXPECT_TRUE(screen->sent.empty());
  // Lets the cancelled alert finish leaving before the button below it is tapped again. The text
  // is still in the field, so the button is still enabled.
  clock.advance(ViewController::transitionDuration);

  EXPECT_TRUE(Simulator::tap(*send[0]));
  EXPECT_TRUE(Simulator::tapAlertAction("Send"));
  EXPECT_EQ(screen->sent, std::vector<std::string>{"Great service"});
  EXPECT_EQ(status->text(), "Sent 1");
  EXPECT_FALSE(Simulator::tap(*send[0]));
  clock.runUntilIdle();

  EXPECT_TRUE(Simulator::tapBackButton(*navigation));
  clock.advance(ViewController::transitionDuration);
  // Only the plain root controller is left, so the search below finds no send button in the
  // window.
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
  EXPECT_TRUE(Inspector::findByText(root, "Send").empty());
}
