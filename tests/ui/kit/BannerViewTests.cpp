/*
 * Exercises three status banners: the handover to a human agent, the connection error and the
 * maintenance notice. A test sets a banner's state or model, has it redraw, taps its buttons
 * through the simulator and reads labels, titles and shared state. Some effects are delayed, such
 * as leaving the queue or closing the confirmation card, and need advance() to move time on. The
 * maintenance tests also change process-wide settings, namely the language, the link opener and
 * the dismissed flag, which their fixture puts back.
 */
#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/core/LifecycleVars.hpp"
#include "Talvik/ui/kit/ConfirmationWindow.hpp"
#include "Talvik/ui/kit/ConnectionErrorView.hpp"
#include "Talvik/ui/kit/HandoverStateView.hpp"
#include "Talvik/ui/kit/MaintenanceModeView.hpp"
#include "platform/system/URLOpener.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "tests/support/Simulator.hpp"
#include "tests/ui/kit/KitTestSupport.hpp"
#include "tests/client/RunningChat.hpp"

namespace talvik::testing {
namespace {

std::string text(LocalizationKey key) { return std::string(defaultText(key)); }

// Looks at the first character only. The length is tested before the lookup, so an empty title
// gives false and index 0 is never read from it.
bool underlined(const ui::Button& button) {
  auto title = button.attributedTitle();
  return title && title->length() > 0 && title->value<int>(ui::AttributeKey::underlineStyle, 0) == 1;
}

// The attributed title wins over the plain one, so a test needn't know which kind the banner used.
std::optional<std::string> shownTitle(const ui::Button& button) {
  auto title = button.attributedTitle();
  return title ? std::optional(title->string()) : button.title();
}

class HandoverStateViewTest : public KitTest {
protected:
  // The fields alone change nothing on screen, so updateContent() follows. Leaving out agent
  // clears a name set earlier.
  void setState(std::optional<HandoverState> state, std::optional<std::string> agent = std::nullopt) {
    banner->handoverState = state;
    banner->agentName = std::move(agent);
    banner->updateContent();
  }
  // Returns whether the button took the tap, not whether the tap had an effect.
  bool tap() { return ui::Simulator::tap(*banner->buttonAction()); }

  std::shared_ptr<HandoverStateView> banner = std::make_shared<HandoverStateView>(runningChat());
};

TEST_F(HandoverStateViewTest, EachStateShowsItsTextsWithAnUnderlinedButton) {
  struct Case {
    HandoverState state;
    std::optional<std::string> agent;
    std::string label;
    std::string button;
  };
  // One banner goes through the rows in this order, and the last row depends on it: ended has no
  // button title of its own and shows the one left by started. A started chat without a name shows
  // "Human" in its place.
  const Case cases[] = {
      {HandoverState::requested, std::nullopt, text(LocalizationKey::handoverQueueText),
       text(LocalizationKey::handoverQueueLink)},
      {HandoverState::started, "Maria", text(LocalizationKey::chattingWithAgentText) + " Maria",
       text(LocalizationKey::userEndHandoverButtonText)},
      {HandoverState::started, std::nullopt, text(LocalizationKey::chattingWithAgentText) + " Human",
       text(LocalizationKey::userEndHandoverButtonText)},
      // The button keeps its last title.
      {HandoverState::ended, std::nullopt, "", text(LocalizationKey::userEndHandoverButtonText)},
  };
  for (const auto& c : cases) {
    setState(c.state, c.agent);
    EXPECT_EQ(banner->infoLabel()->text(), c.label);
    EXPECT_EQ(shownTitle(*banner->buttonAction()), c.button);
    EXPECT_TRUE(underlined(*banner->buttonAction()));
  }
  EXPECT_EQ(banner->identifier(), "HandoverStateView");
  EXPECT_EQ(banner->priority(), StatusBarPriority::medium);
}

TEST_F(HandoverStateViewTest, ASecondTapWithinFiveSecondsUndoesLeavingTheQueue) {
  setState(HandoverState::requested);
  // The first tap sends nothing yet. It marks the leave as in progress and offers to undo it.
  ASSERT_TRUE(tap());
  EXPECT_TRUE(banner->leaveHandoverQueueInProgress);
  EXPECT_EQ(banner->infoLabel()->text(), text(LocalizationKey::leaveQueueText));
  EXPECT_EQ(shownTitle(*banner->buttonAction()), text(LocalizationKey::leaveQueueLink));
  EXPECT_TRUE(underlined(*banner->buttonAction()));
  // Four seconds are still within the delay, so the leave is pending and the next tap undoes it.
  advance(4.0);
  ASSERT_TRUE(tap());
  EXPECT_FALSE(banner->leaveHandoverQueueInProgress);
  // The timer has to go together with the flag, or it would still fire and leave the queue that
  // the user chose to stay in.
  EXPECT_FALSE(banner->timer);
  EXPECT_EQ(banner->infoLabel()->text(), text(LocalizationKey::handoverQueueText));
  EXPECT_EQ(shownTitle(*banner->buttonAction()), text(LocalizationKey::handoverQueueLink));
  EXPECT_TRUE(underlined(*banner->buttonAction()));
}

TEST_F(HandoverStateViewTest, OnceTheLeaveIsSentALaterTapStartsLeavingAgain) {
  setState(HandoverState::requested);
  ASSERT_TRUE(tap());
  // Advancing by exactly the delay is enough for the timer to fire. Flag and timer are cleared
  // then, which allows a new leave later.
  advance(HandoverStateView::leaveQueueDelay);
  EXPECT_FALSE(banner->leaveHandoverQueueInProgress);
  EXPECT_FALSE(banner->timer);

  setState(HandoverState::requested);  // queued again
  ASSERT_TRUE(tap());
  // The tap counts as a first one again. A flag left over from the earlier leave would have turned
  // it into an undo.
  EXPECT_TRUE(banner->leaveHandoverQueueInProgress);
  EXPECT_EQ(banner->infoLabel()->text(), text(LocalizationKey::leaveQueueText));
}

TEST_F(HandoverStateViewTest, TapsWithoutAStateThatOffersSomethingDoNothing) {
  for (auto state :
       {std::optional<HandoverState>{}, std::optional(HandoverState::none), std::optional(HandoverState::ended)}) {
    setState(state);
    // The button still takes the tap in these states; what must not follow is a pending leave or a
    // confirmation card.
    ASSERT_TRUE(tap());
    EXPECT_FALSE(banner->leaveHandoverQueueInProgress);
    EXPECT_FALSE(ConfirmationWindow::current());
  }
}

TEST_F(HandoverStateViewTest, EndingTheAgentChatAsksForConfirmationFirst) {
  setState(HandoverState::started, "Maria");
  ASSERT_TRUE(tap());
  // The card is reached through a static accessor, as the banner opens it by itself. It is
  // attached to root's view, not to the banner.
  auto card = ConfirmationWindow::current();
  ASSERT_TRUE(card);
  EXPECT_EQ(card->superview(), root->view());
  EXPECT_EQ(card->label_title->text(), text(LocalizationKey::userEndHandoverModalTitleText));
  EXPECT_EQ(card->label_description->text(), text(LocalizationKey::userEndHandoverModalDescriptionText));
  EXPECT_EQ(card->button_confirm->title(), text(LocalizationKey::userEndHandoverButtonText));
  EXPECT_EQ(card->button_cancel->title(), text(LocalizationKey::cancelButton));
  EXPECT_EQ(card->imageview_icon->image()->provenance().name, "rectangle.portrait.and.arrow.right");
  // Cancelling sends nothing (no client is needed for it) and closes the card.
  ASSERT_TRUE(ui::Simulator::tap(*card->button_cancel));
  // The card takes a moment to close, so it is checked after 0.3 seconds. By then it is neither
  // the current card nor in any view.
  advance(0.3);
  EXPECT_FALSE(ConfirmationWindow::current());
  // card still holds the object, so this looks at the very card that was closed.
  EXPECT_FALSE(card->superview());
}

class ConnectionErrorViewTest : public KitTest {
protected:
  std::shared_ptr<ConnectionErrorView> banner = std::make_shared<ConnectionErrorView>();
};

TEST_F(ConnectionErrorViewTest, RetryRunsTheRetryActionWhenThereIsOne) {
  // The texts are written out here, since this banner is made without a chat and shows fixed
  // English wording.
  EXPECT_EQ(banner->infoLabel()->text(), "Failed to connect to chat service");
  EXPECT_EQ(banner->backgroundColor(), ui::Color::systemRed().withAlpha(0.9));
  EXPECT_EQ(shownTitle(*banner->retryButton()), "Retry");
  EXPECT_TRUE(underlined(*banner->retryButton()));
  EXPECT_EQ(banner->iconView()->image()->provenance().name, "exclamationmark.triangle.fill");

  ASSERT_TRUE(ui::Simulator::tap(*banner->retryButton()));  // no action: nothing happens
  int retries = 0;
  // Set after the banner was built and used, so the action must be looked up at the tap and not
  // stored earlier.
  banner->retryAction = [&retries] { ++retries; };
  ASSERT_TRUE(ui::Simulator::tap(*banner->retryButton()));
  EXPECT_EQ(retries, 1);
}

// Keeps links in the test instead of handing them to the desktop.
class RecordingOpener : public platform::URLOpener {
public:
  // Accepts https and nothing else, so "not a link" is turned down here even if it gets this far.
  bool canOpen(const platform::URL& url) const override { return url.scheme() == "https"; }
  // Answers true without opening anything, so the caller goes on as after a success.
  bool open(const platform::URL& url) override {
    opened.push_back(url.absoluteString());
    return true;
  }
  std::vector<std::string> opened;
};

class MaintenanceModeViewTest : public KitTest {
protected:
  // The language is cleared first, because one left by another test would change which texts are
  // picked.
  MaintenanceModeViewTest() {
    Session::setLanguageCode(std::nullopt);
    platform::URLOpener::setShared(opener);
  }
  // These three settings outlive the fixture. A recorder left in place would go on catching the
  // links of later tests.
  ~MaintenanceModeViewTest() override {
    platform::URLOpener::setShared(nullptr);
    Session::setLanguageCode(std::nullopt);
    LifecycleVars::setMaintenanceAlertDismissed(false);
  }

  // Swaps the whole model and redraws; the banner itself stays, so what a notice doesn't set can
  // remain from the one before.
  void apply(MaintenanceAlert alert) {
    banner->model = std::make_shared<MaintenanceAlert>(std::move(alert));
    banner->applyModel();
  }

  std::shared_ptr<MaintenanceModeView> banner = std::make_shared<MaintenanceModeView>(runningChat());
  std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
};

TEST_F(MaintenanceModeViewTest, TheNoticeIsShownInTheChatsLanguageWithoutFallingBack) {
  // address is the link the button carries, which the test reads from its accessibility label.
  struct Case {
    std::optional<std::string> language;
    MaintenanceAlert alert;
    std::string label;
    bool buttonShown;
    std::string buttonTitle;
    std::string address;
  };
  const PerLanguageText texts{{"en", "Maintenance tonight"}, {"de", "Wartung heute Nacht"}};
  const PerLanguageText titles{{"en", "Status page"}};
  const PerLanguageText links{{"en", "https://status.example.com"}};
  // Without a language the English text is used. With "de" the label has a German text, but title
  // and link exist in English only and stay empty instead of falling back; with "fr" the label is
  // empty too. The button is shown wherever titles and links are given, even if they lack the
  // language. The English row comes last, as the check after the loop needs its text.
  const Case cases[] = {
      {std::nullopt, {true, std::nullopt, std::nullopt, texts}, "Maintenance tonight", false, "", ""},
      {"de", {true, titles, links, texts}, "Wartung heute Nacht", true, "", ""},
      {"fr", {true, titles, links, texts}, "", true, "", ""},
      {"en", {true, titles, links, texts}, "Maintenance tonight", true, "Status page", "https://status.example.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language.value_or("none"));
    Session::setLanguageCode(c.language);
    apply(c.alert);
    EXPECT_EQ(banner->infoLabel()->text(), c.label);
    EXPECT_EQ(banner->actionButton()->isHidden(), !c.buttonShown);
    if (c.buttonShown) {
      EXPECT_EQ(banner->actionButton()->title(), c.buttonTitle);
      EXPECT_EQ(banner->actionButton()->accessibilityLabel(), c.address);
    }
  }
  // A notice without text leaves the card as it was.
  apply({true, titles, links, std::nullopt});
  // Still the text of the loop's last row.
  EXPECT_EQ(banner->infoLabel()->text(), "Maintenance tonight");
}

TEST_F(MaintenanceModeViewTest, TheLinkButtonOpensOnlyAnAddressItCarries) {
  // No language is set, so English is looked up, and the link exists in German only. The button
  // has a title but no address, and the tap opens nothing.
  apply({true, PerLanguageText{{"en", "Status page"}}, PerLanguageText{{"de", "https://example.de"}},
         PerLanguageText{{"en", "Down"}}});
  ASSERT_TRUE(ui::Simulator::tap(*banner->actionButton()));
  EXPECT_TRUE(opener->opened.empty());

  apply({true, PerLanguageText{{"en", "Status page"}}, PerLanguageText{{"en", "https://status.example.com"}},
         PerLanguageText{{"en", "Down"}}});
  ASSERT_TRUE(ui::Simulator::tap(*banner->actionButton()));
  EXPECT_EQ(opener->opened, std::vector<std::string>{"https://status.example.com"});
  apply({true, PerLanguageText{{"en", "Status page"}}, PerLanguageText{{"en", "not a link"}},
         PerLanguageText{{"en", "Down"}}});
  ASSERT_TRUE(ui::Simulator::tap(*banner->actionButton()));
  // opened grows over the whole test, so a size of 1 means that this tap added nothing to the link
  // before it.
  EXPECT_EQ(opener->opened.size(), 1u);
}

TEST_F(MaintenanceModeViewTest, ClosingPostsTheDismissalOncePerTapAndLeavesTheCard) {
  int posted = 0;
  // The handler writes to posted, and the token is kept in a local until the test ends.
  auto token = ui::NotificationCenter::defaultCenter()->addObserver("maintenanceAlertDismissed", nullptr, nullptr,
                                                                    [&posted](const ui::Notification&) { ++posted; });
  ASSERT_TRUE(ui::Simulator::tap(*banner->closeButton()));
  ASSERT_TRUE(ui::Simulator::tap(*banner->closeButton()));
  EXPECT_EQ(posted, 2);
  // The flag is remembered outside the banner, which is why the fixture's destructor sets it back
  // to false.
  EXPECT_TRUE(LifecycleVars::maintenanceAlertDismissed());
  // The banner doesn't hide itself. It stays visible and tappable, so a second tap posts a second
  // time.
  EXPECT_FALSE(banner->isHidden());
  EXPECT_EQ(banner->closeButton()->image()->provenance().name, "xmark");
}

}  // namespace
}  // namespace talvik::testing
