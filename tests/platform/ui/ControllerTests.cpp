/*
 * Checks view controllers as they load, navigate, present and dismiss, then alerts and the
 * notification center. RecordingController objects write their callbacks into one shared log, and
 * take returns that log and empties it, so each comparison covers only what happened since the
 * last. Transitions finish on the virtual clock, so a test must advance it before expecting the
 * callbacks that mark their end. Simulator supplies user actions and keyboard events, while
 * Inspector reads the resulting presentation state.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "platform/ui/screens/NavigationController.hpp"
#include "platform/graphics/Screen.hpp"
#include "tests/support/Simulator.hpp"

using namespace ui;
using ui::test::RecordingController;
using ui::test::take;
using ui::test::UiTest;
using Log = std::vector<std::string>;

class ControllerTest : public UiTest {
protected:
  // All controllers made here share the fixture's log, which is what lets a test compare the order
  // of callbacks across controllers.
  std::shared_ptr<RecordingController> make(const std::string& name) {
    return std::make_shared<RecordingController>(name, log);
  }
  Log log;
};

TEST_F(ControllerTest, ViewLoadsLazilyOnce) {
  auto controller = make("A");
  // Asking whether the view is loaded must not load it; the first call to view does, and the
  // second returns the same object without new log entries.
  EXPECT_FALSE(controller->isViewLoaded());
  auto view = controller->view();
  EXPECT_EQ(controller->view(), view);
  EXPECT_EQ(view->owningViewController(), controller.get());
  EXPECT_EQ(take(log), (Log{"A: loadView", "A: viewDidLoad"}));
}

TEST_F(ControllerTest, LifecycleOrderOfNavigation) {
  auto a = make("A"), b = make("B");
  auto navigation = NavigationController::make(a);
  showWindow(navigation);
  EXPECT_EQ(take(log), (Log{"A: loadView", "A: viewDidLoad", "A: viewWillAppear", "A: viewDidAppear"}));

  // A step is checked twice: atOnce right after the action, and afterTransition once the clock has
  // passed the transition time. This separates the "will" callbacks from the "did" ones.
  struct Step {
    const char* name;
    std::function<void()> act;
    Log atOnce;
    Log afterTransition;
  };
  // The steps depend on each other, as each starts from the stack the previous one left. B loads
  // its view in the first push only; when it returns in "set stack" the view already exists, so no
  // load entries are expected.
  const Step steps[] = {
      {"push",
       [&] { navigation->pushViewController(b, true); },
       {"B: loadView", "B: viewDidLoad", "A: viewWillDisappear", "B: viewWillAppear"},
       {"A: viewDidDisappear", "B: viewDidAppear"}},
      {"back button",
       [&] { EXPECT_TRUE(Simulator::tapBackButton(*navigation)); },
       {"B: viewWillDisappear", "A: viewWillAppear"},
       {"B: viewDidDisappear", "A: viewDidAppear"}},
      {"set stack",
       [&] {
         // Even without animation the "did" callbacks are not expected at once, only after the
         // clock moves.
         navigation->setViewControllers({a, b}, false);
       },
       {"A: viewWillDisappear", "B: viewWillAppear"},
       {"A: viewDidDisappear", "B: viewDidAppear"}},
      {"pop to root",
       [&] { EXPECT_EQ(navigation->popToRootViewController(true).size(), 1u); },
       {"B: viewWillDisappear", "A: viewWillAppear"},
       {"B: viewDidDisappear", "A: viewDidAppear"}},
  };
  for (const auto& step : steps) {
    step.act();
    EXPECT_EQ(take(log), step.atOnce) << step.name;
    clock.advance(ViewController::transitionDuration);
    EXPECT_EQ(take(log), step.afterTransition) << step.name;
  }
  EXPECT_EQ(navigation->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{a}));
  // Leaving the stack clears the link to the navigation controller, while the remaining root keeps
  // its own.
  EXPECT_EQ(b->navigationController(), nullptr);
  EXPECT_EQ(a->navigationController(), navigation);
  // With only the root left there is nothing to go back to, so the tap is refused.
  EXPECT_FALSE(Simulator::tapBackButton(*navigation));
}

TEST_F(ControllerTest, PresentationLifecycleDependsOnStyle) {
  struct Case {
    ModalPresentationStyle style;
    Log present;
    Log dismiss;
  };
  // Only fullScreen sends the presenter through disappearing and appearing again. Under a sheet or
  // an overCurrentContext modal the root gets no callbacks at all.
  const Case cases[] = {
      {ModalPresentationStyle::fullScreen,
       {"Root: viewWillDisappear", "Modal: viewWillAppear", "Modal: viewDidAppear", "Root: viewDidDisappear"},
       {"Modal: viewWillDisappear", "Root: viewWillAppear", "Modal: viewDidDisappear", "Root: viewDidAppear"}},
      {ModalPresentationStyle::pageSheet,
       {"Modal: viewWillAppear", "Modal: viewDidAppear"},
       {"Modal: viewWillDisappear", "Modal: viewDidDisappear"}},
      {ModalPresentationStyle::overCurrentContext,
       {"Modal: viewWillAppear", "Modal: viewDidAppear"},
       {"Modal: viewWillDisappear", "Modal: viewDidDisappear"}},
  };
  for (const auto& c : cases) {
    auto root = make("Root");
    auto window = showWindow(root);
    auto modal = make("Modal");
    modal->setModalPresentationStyle(c.style);
    (void)modal->view();
    take(log);
    bool presented = false;
    root->present(modal, true, [&] { presented = true; });
    EXPECT_TRUE(modal->isBeingPresented());
    // The modal's view is in the window as soon as present returns, while the transition is still
    // running.
    EXPECT_EQ(modal->view()->window(), window);
    clock.advance(ViewController::transitionDuration);
    EXPECT_TRUE(presented);
    EXPECT_EQ(take(log), c.present);

    bool dismissed = false;
    modal->dismiss(false, [&] { dismissed = true; });
    // The presentation link is gone before the clock moves; the completion and the callbacks are
    // checked only after pending work has run.
    EXPECT_EQ(root->presentedViewController(), nullptr);
    clock.runUntilIdle();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(take(log), c.dismiss);
    EXPECT_EQ(modal->view()->window(), nullptr);
    // The application object is shared by all rows, so it is reset to keep one row's window and
    // presentation out of the next.
    Application::shared().reset();
  }
}

TEST_F(ControllerTest, PresentationRulesAndTheTopMostChain) {
  auto navigation = NavigationController::make(ViewController::make());
  auto child = navigation->topViewController();
  showWindow(navigation);
  auto sheet = ViewController::make();
  auto second = ViewController::make();

  child->present(sheet, false);
  // A child presents through its container.
  EXPECT_EQ(sheet->presentingViewController(), navigation);
  // Both views of the link must agree: the container is the presenter, yet the child that asked
  // also reports the sheet.
  EXPECT_EQ(child->presentedViewController(), sheet);

  platform::ConsoleCapture console;
  // The navigation controller is already presenting the sheet, so this request is refused: no link
  // is made on either side and one line goes to the console.
  navigation->present(second, false);
  EXPECT_EQ(sheet->presentedViewController(), nullptr);
  EXPECT_EQ(second->presentingViewController(), nullptr);
  EXPECT_EQ(console.lines().size(), 1u);

  // Presenting from the top of the chain is allowed, which makes it three long: navigation, sheet,
  // second.
  sheet->present(second, false);
  EXPECT_EQ(Application::shared().topMostViewController(), second);
  EXPECT_EQ(Inspector::presentationChain(navigation).size(), 3u);

  // Dismissing from the bottom takes the whole chain down.
  child->dismiss(false);
  EXPECT_EQ(navigation->presentedViewController(), nullptr);
  EXPECT_EQ(second->presentingViewController(), nullptr);
  clock.runUntilIdle();
  EXPECT_EQ(Application::shared().topMostViewController(), navigation);

  bool ran = false;
  navigation->dismiss(true, [&] { ran = true; });  // nothing to dismiss
  clock.advance(1);
  // With nothing to dismiss the completion is dropped, not run late, so callers cannot rely on it
  // for cleanup.
  EXPECT_FALSE(ran);
}

TEST_F(ControllerTest, AlertActionDismissesThenRuns) {
  auto root = ViewController::make();
  showWindow(root);
  auto alert = AlertController::make("Failed to send message", "The message could not be delivered.");
  Log order;
  // The handler looks at the root when it runs, so the recorded text shows whether the alert was
  // already gone by then.
  alert->addAction(AlertAction::make("Okay", AlertActionStyle::default_, [&](AlertAction& action) {
    order.push_back(action.title() + (root->presentedViewController() ? " while shown" : " after dismissal"));
  }));
  alert->addAction(AlertAction::make("Cancel", AlertActionStyle::cancel));
  platform::ConsoleCapture console;
  // An alert takes one cancel action. The second is refused with a false result and a console
  // line, and the list stays at two.
  EXPECT_FALSE(alert->addAction(AlertAction::make("Discard", AlertActionStyle::cancel)));
  EXPECT_EQ(console.lines().size(), 1u);
  EXPECT_EQ(alert->actions().size(), 2u);
  EXPECT_TRUE(alert->addTextField([](TextField& field) { field.setPlaceholder("E-mail"); }));

  root->present(alert, true);
  EXPECT_EQ(Inspector::alertsOnScreen(), std::vector<std::shared_ptr<AlertController>>{alert});
  // An unknown title matches no button and leaves the alert up, so the next tap still finds it.
  EXPECT_FALSE(Simulator::tapAlertAction("Nope"));
  EXPECT_TRUE(Simulator::tapAlertAction("Okay"));
  // The clock is not moved after the tap, so both the dismissal and the handler are done by the
  // time tapAlertAction returns.
  EXPECT_EQ(order, Log{"Okay after dismissal"});
  EXPECT_TRUE(Inspector::alertsOnScreen().empty());

  auto sheet = AlertController::make(std::nullopt, std::nullopt, AlertControllerStyle::actionSheet);
  EXPECT_FALSE(sheet->addTextField());
  EXPECT_EQ(sheet->popoverPresentationController(), nullptr);
  // The same sheet has a popover controller only while the screen's size class is regular, so the
  // answer depends on the traits at the time of the call.
  Screen::main().setTraitCollection({UserInterfaceStyle::light, UserInterfaceSizeClass::regular});
  EXPECT_NE(sheet->popoverPresentationController(), nullptr);
}

TEST_F(ControllerTest, KeyboardNotificationsCarryWhatIsGiven) {
  // Optional fields keep a missing key apart from a zero value, which is the point of the checks
  // below.
  struct Seen {
    std::optional<Rect> frame;
    std::optional<double> duration;
  };
  std::vector<Seen> seen;
  // The integer's value is unused; the object serves as an identity and a lifetime for the
  // registrations.
  auto observer = std::make_shared<int>();
  auto record = [&](const Notification& n) {
    Seen s;
    if (auto* frame = n.value<Rect>(notifications::keyboardFrameEndKey)) s.frame = *frame;
    if (auto* duration = n.value<double>(notifications::keyboardAnimationDurationKey)) s.duration = *duration;
    seen.push_back(s);
  };
  auto center = NotificationCenter::defaultCenter();
  center->addObserver(observer, record, notifications::keyboardWillShow);
  center->addObserver(observer, record, notifications::keyboardWillHide);
  EXPECT_EQ(center->observerCount(observer.get(), notifications::keyboardWillShow), 1u);

  Simulator::keyboardWillShow(Rect::make(0, 500, 390, 344), 0.4);
  // The same frame without a duration: the key must be absent, not filled with a default.
  Simulator::keyboardWillShow(Rect::make(0, 500, 390, 344), std::nullopt);
  Simulator::keyboardWillHide(std::nullopt, std::nullopt);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].duration, 0.4);
  EXPECT_EQ(seen[1].frame, Rect::make(0, 500, 390, 344));
  EXPECT_FALSE(seen[1].duration);
  EXPECT_FALSE(seen[2].frame);

  // Only the show registration is removed. The hide one stays until the observer itself is
  // destroyed, which the last check covers.
  center->removeObserver(observer.get(), notifications::keyboardWillShow);
  Simulator::keyboardWillShow(std::nullopt);
  EXPECT_EQ(seen.size(), 3u);
  observer.reset();  // a dead observer hears nothing more
  Simulator::keyboardWillHide();
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ControllerTest, BlockObserversEndWithTheirTokenAndFilterByObject) {
  // A separate center keeps the posts and the final count apart from whatever is registered with
  // the default one.
  auto center = NotificationCenter::make();
  int a = 0, b = 0, calls = 0;
  auto token = center->addObserver("maintenanceAlertDismissed", &a, nullptr, [&](const Notification&) { ++calls; });
  // The empty deleter lends a stack variable as the posting object without freeing it. This post
  // comes from b, so the observer bound to a ignores it and calls ends at 1.
  center->post("maintenanceAlertDismissed", std::shared_ptr<void>(&b, [](void*) {}));
  center->post("maintenanceAlertDismissed", std::shared_ptr<void>(&a, [](void*) {}));
  EXPECT_EQ(calls, 1);
  // Releasing the token ends the registration, so the matching post that follows is not heard and
  // the center counts no observers.
  token.reset();
  center->post("maintenanceAlertDismissed", std::shared_ptr<void>(&a, [](void*) {}));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(center->observerCount("maintenanceAlertDismissed"), 0u);
}
