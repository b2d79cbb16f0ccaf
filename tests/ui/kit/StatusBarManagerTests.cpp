/*
 * Checks the manager that stacks status banners above a screen's content. A banner is registered
 * first, which hides it, and is then shown or hidden by identifier or by object; each change
 * rebuilds the stack in priority order and fades the banners that come or go. The content below
 * hangs on one of two constraints, under the stack while a banner is visible and under the safe
 * area otherwise. The tests read the stack, these constraints, the recorded animations and the
 * console lines, which makes the wording of the messages part of what is checked.
 */
#include "Talvik/ui/kit/ConnectionErrorView.hpp"
#include "Talvik/ui/kit/HandoverStateView.hpp"
#include "Talvik/ui/kit/MaintenanceModeView.hpp"
#include "Talvik/ui/kit/NoInternetView.hpp"
#include "Talvik/ui/kit/StatusBarManager.hpp"
#include "tests/ui/kit/KitTestSupport.hpp"
#include "tests/client/RunningChat.hpp"

namespace talvik::testing {
namespace {

// A chat screen's root view with a message table under the banners, and the
// four banners registered in the chat screen's order.
class StatusBarManagerTest : public KitTest {
protected:
  // The setup comes before the registrations and the requests, as on the chat screen. The console
  // is cleared last, so that tests can compare all its lines without the four registration
  // messages.
  StatusBarManagerTest() {
    screen->addSubview(table);
    manager->setup(screen, table, *screen->safeAreaLayoutGuide());
    for (const auto& banner : banners()) manager->registerStatusBar(banner);
    console.clear();
  }

  // Gives the banners in the order of registration. The manager prints its available banners in
  // this same order, so changing it here changes an expected message below.
  std::vector<std::shared_ptr<StatusBarProtocol>> banners() const {
    return {maintenance, connectionError, handover, offline};
  }

  // Identifiers from top to bottom. Expects each arranged view to be a banner, as the cast would
  // give null for any other.
  std::vector<std::string> stacked() const {
    std::vector<std::string> order;
    for (const auto& view : manager->stackView()->arrangedSubviews()) {
      order.push_back(std::dynamic_pointer_cast<StatusBarProtocol>(view)->identifier());
    }
    return order;
  }

  // Looks at both constraints, because the switch has two halves: with both active the content
  // would be tied to two places at once, and with neither its top would be tied to nothing.
  bool contentFollowsBanners() const {
    return manager->contentTopToStackViewBottomConstraint()->isActive() &&
           !manager->contentTopToSafeAreaConstraint()->isActive();
  }

  std::shared_ptr<ui::View> screen = ui::View::make(ui::Rect::make(0, 0, 390, 844));
  std::shared_ptr<ui::View> table = ui::View::make();
  std::shared_ptr<StatusBarManager> manager = std::make_shared<StatusBarManager>();
  std::shared_ptr<MaintenanceModeView> maintenance = std::make_shared<MaintenanceModeView>(runningChat());
  std::shared_ptr<ConnectionErrorView> connectionError = std::make_shared<ConnectionErrorView>();
  std::shared_ptr<HandoverStateView> handover = std::make_shared<HandoverStateView>(runningChat());
  std::shared_ptr<NoInternetView> offline = std::make_shared<NoInternetView>();
};

TEST(StatusBarPriorityTest, WeightsAndBannerPriorities) {
  // The weights rise in steps of 100 from low to critical.
  EXPECT_EQ(weight(StatusBarPriority::low), 0);
  EXPECT_EQ(weight(StatusBarPriority::medium), 100);
  EXPECT_EQ(weight(StatusBarPriority::high), 200);
  EXPECT_EQ(weight(StatusBarPriority::critical), 300);
}

TEST_F(StatusBarManagerTest, SetUpPinsTheStackUnderTheSafeAreaAndTheContentToTheSafeArea) {
  // A manager before its setup, for contrast: spacing 0 and no content constraint yet, while the
  // fixture's manager has spacing 1 and both constraints.
  StatusBarManager fresh;
  EXPECT_EQ(fresh.stackView()->spacing(), 0);
  EXPECT_EQ(fresh.stackView()->axis(), ui::LayoutAxis::vertical);
  EXPECT_FALSE(fresh.contentTopToSafeAreaConstraint());

  auto& stack = manager->stackView();
  EXPECT_EQ(stack->superview(), screen);
  EXPECT_EQ(stack->spacing(), 1.0);
  EXPECT_FALSE(stack->translatesAutoresizingMaskIntoConstraints());
  const auto* guide = screen->safeAreaLayoutGuide().get();
  auto pinned = stack->constraintsAffecting();
  // Tells whether one of the constraints on the stack ties the given edge to the given item. Items
  // are compared by address, so a tie to the screen does not pass for one to its safe area. The
  // distance is not looked at.
  auto ties = [&](ui::LayoutAttribute attribute, const ui::LayoutItem* to) {
    return std::any_of(pinned.begin(), pinned.end(), [&](const auto& c) {
      return c->firstItem() == stack.get() && c->firstAttribute() == attribute && c->secondItem() == to;
    });
  };
  EXPECT_TRUE(ties(ui::LayoutAttribute::top, guide));
  EXPECT_TRUE(ties(ui::LayoutAttribute::leading, screen.get()));
  EXPECT_TRUE(ties(ui::LayoutAttribute::trailing, screen.get()));
  EXPECT_TRUE(manager->contentTopToSafeAreaConstraint()->isActive());
  // The second constraint exists from the start but stays inactive until a banner is shown.
  EXPECT_FALSE(manager->contentTopToStackViewBottomConstraint()->isActive());
  EXPECT_EQ(manager->contentTopToSafeAreaConstraint()->secondItem(), guide);
  EXPECT_EQ(manager->contentBelowStatusBars(), table);
}

TEST_F(StatusBarManagerTest, RegisteringHidesTheBannerAndCountsIt) {
  StatusBarManager fresh;
  auto banner = std::make_shared<ConnectionErrorView>();
  // Registering works without a prior setup. It hides the banner and makes it transparent, ready
  // to be faded in, but does not put it into the stack yet.
  fresh.registerStatusBar(banner);
  EXPECT_TRUE(banner->isHidden());
  EXPECT_EQ(banner->alpha(), 0.0);
  EXPECT_FALSE(banner->superview());
  EXPECT_EQ(console.lines(),
            std::vector<std::string>{"StatusBarManager: Registered ConnectionErrorView, total registered: 1"});
}

TEST_F(StatusBarManagerTest, VisibleBannersStackByPriorityWhateverTheOrderOfRequests) {
  struct Step {
    std::string request;  // "+X" shows, "-X" hides
    std::vector<std::string> stack;
  };
  // The steps build on each other: each row gives the whole stack after its request. The first
  // three requests come in rising priority, so each new banner goes on top, while
  // ConnectionErrorView has to be fitted in at the second place. The last step leaves one banner
  // up, so the content has to follow the banners after every step.
  const std::vector<Step> steps = {
      {"+NoInternetView", {"NoInternetView"}},
      {"+HandoverStateView", {"HandoverStateView", "NoInternetView"}},
      {"+MaintenanceModeView", {"MaintenanceModeView", "HandoverStateView", "NoInternetView"}},
      {"+ConnectionErrorView", {"MaintenanceModeView", "ConnectionErrorView", "HandoverStateView", "NoInternetView"}},
      {"-HandoverStateView", {"MaintenanceModeView", "ConnectionErrorView", "NoInternetView"}},
      {"-MaintenanceModeView", {"ConnectionErrorView", "NoInternetView"}},
      {"-ConnectionErrorView", {"NoInternetView"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.request);
    // Drops the sign: "+NoInternetView" becomes "NoInternetView".
    const auto identifier = step.request.substr(1);
    if (step.request[0] == '+')
      manager->show(identifier);
    else
      manager->hide(identifier);
    EXPECT_EQ(stacked(), step.stack);
    EXPECT_TRUE(contentFollowsBanners());
    // Checks all four banners at each step, so that a request which also touches a banner it did
    // not name is noticed.
    for (const auto& banner : banners()) {
      const bool shown = std::find(step.stack.begin(), step.stack.end(), banner->identifier()) != step.stack.end();
      EXPECT_EQ(banner->isHidden(), !shown) << banner->identifier();
      EXPECT_EQ(banner->alpha(), shown ? 1.0 : 0.0) << banner->identifier();
    }
  }
  EXPECT_EQ(linesStartingWith("StatusBarManager: Updating").back(),
            "StatusBarManager: Updating visibility. Visible status bars: [\"NoInternetView\"]");
}

TEST_F(StatusBarManagerTest, WithNothingVisibleTheContentReturnsToTheSafeArea) {
  manager->show("ConnectionErrorView");
  EXPECT_TRUE(contentFollowsBanners());
  manager->hide("ConnectionErrorView");
  EXPECT_TRUE(stacked().empty());
  // Both constraints have swapped back, so the content moves up and leaves no gap where the banner
  // was.
  EXPECT_TRUE(manager->contentTopToSafeAreaConstraint()->isActive());
  EXPECT_FALSE(manager->contentTopToStackViewBottomConstraint()->isActive());
  EXPECT_EQ(console.lines().back(), "StatusBarManager: Updating visibility. Visible status bars: []");
  // The banner left the arrangement but stays a subview of the stack.
  EXPECT_EQ(connectionError->superview(), manager->stackView());
}

TEST_F(StatusBarManagerTest, ChangesAnimateOverAThirdOfASecondAndOnlyChangingBannersFade) {
  // Empties the list of recorded animations, so that the counts below start with the first show().
  ui::View::clearRecordedAnimations();
  manager->show("HandoverStateView");
  ASSERT_EQ(ui::View::recordedAnimations().size(), 1u);
  // Refers into the recorded list, so its values are read before the next show() adds another
  // entry.
  const auto& request = ui::View::recordedAnimations().front();
  EXPECT_EQ(request.duration, 0.3);
  EXPECT_EQ(request.delay, 0);
  EXPECT_FALSE(request.hasCompletion);
  const auto* fade = handover->layer()->animation("opacity");
  ASSERT_TRUE(fade);
  EXPECT_EQ(fade->duration, 0.3);

  // Wipes the fade of the first banner. Were it to have an opacity animation again after the
  // second request, that request would have faded a banner whose visibility did not change.
  handover->layer()->removeAllAnimations();
  manager->show("MaintenanceModeView");
  EXPECT_EQ(stacked(), (std::vector<std::string>{"MaintenanceModeView", "HandoverStateView"}));
  EXPECT_FALSE(handover->layer()->animation("opacity"));
  EXPECT_TRUE(maintenance->layer()->animation("opacity"));
  EXPECT_EQ(ui::View::recordedAnimations().size(), 2u);
}

TEST_F(StatusBarManagerTest, ShowingAVisibleBannerAgainCallsNoHooks) {
  manager->show("NoInternetView");
  manager->show("NoInternetView");
  EXPECT_EQ(linesStartingWith("NoInternetView:"), std::vector<std::string>{"NoInternetView: Will show"});
  // The second request still goes through an update, hence two lines, but the banner's hook ran
  // just once because its visibility stayed the same.
  EXPECT_EQ(linesStartingWith("StatusBarManager: Updating").size(), 2u);
  EXPECT_EQ(stacked(), std::vector<std::string>{"NoInternetView"});
}

TEST_F(StatusBarManagerTest, RequestsForUnknownIdentifiersAreReported) {
  // Hiding an unknown banner gives two lines; showing one adds a third that lists what is
  // registered, which helps to find a misspelt identifier.
  manager->hide("Nothing");
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"StatusBarManager: Request to hide by identifier: Nothing",
                                                       "StatusBarManager: Status bar not found: Nothing"}));
  console.clear();
  manager->show("Nothing");
  EXPECT_EQ(console.lines(),
            (std::vector<std::string>{"StatusBarManager: Request to show by identifier: Nothing",
                                      "StatusBarManager: Status bar not found: Nothing",
                                      "StatusBarManager: Available status bars: [\"MaintenanceModeView\", "
                                      "\"ConnectionErrorView\", \"HandoverStateView\", \"NoInternetView\"]"}));
}

TEST_F(StatusBarManagerTest, AnUnregisteredBannerIsNeverShown) {
  // This manager holds no banners. It is asked with the banner itself and not with an identifier,
  // and it must leave the banner's visibility flag alone.
  StatusBarManager other;
  auto stray = std::make_shared<ConnectionErrorView>();
  other.show(stray);
  EXPECT_EQ(console.lines(), std::vector<std::string>{
                                 "StatusBarManager: Attempting to show unregistered status bar: ConnectionErrorView"});
  EXPECT_FALSE(stray->shouldBeVisible());
  other.hide(stray);
  EXPECT_EQ(console.lines().back(),
            "StatusBarManager: Attempting to hide unregistered status bar: ConnectionErrorView");

  // A flag set by hand on a banner the manager does not hold counts for nothing.
  stray->setShouldBeVisible(true);
  manager->show("HandoverStateView");
  EXPECT_EQ(stacked(), std::vector<std::string>{"HandoverStateView"});
}

TEST_F(StatusBarManagerTest, RegisteringTheSameIdentifierAgainReplacesTheBanner) {
  // The old banner is visible when it is replaced, so it must also be taken out of the view tree
  // and not merely off the list.
  manager->show("ConnectionErrorView");
  auto replacement = std::make_shared<ConnectionErrorView>();
  manager->registerStatusBar(replacement);
  EXPECT_EQ(console.lines().back(), "StatusBarManager: Registered ConnectionErrorView, total registered: 4");
  EXPECT_FALSE(connectionError->superview());
  EXPECT_EQ(manager->statusBars().size(), 4u);
  // The total stays at 4, but the replacement goes to the end of the list instead of taking over
  // the old place.
  EXPECT_EQ(manager->statusBars().back(), replacement);
  manager->show("ConnectionErrorView");
  // A request by identifier now reaches the new object, and the old one does not come back beside
  // it.
  EXPECT_EQ(manager->stackView()->arrangedSubviews(), std::vector<std::shared_ptr<ui::View>>{replacement});
}

TEST_F(StatusBarManagerTest, AReleasedManagerLeavesItsStackBehind) {
  manager->show("HandoverStateView");
  std::weak_ptr<StatusBarManager> weak = manager;
  // Copies the shared pointer on purpose: a reference to the manager's own pointer would dangle
  // after the reset below.
  auto stack = manager->stackView();
  manager.reset();
  // The fixture held the one owning pointer, so expiry shows that nothing the manager set up, such
  // as an animation or a constraint, keeps it alive in a cycle.
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(stack->superview(), screen);
}

}  // namespace
}  // namespace talvik::testing
