/*
 * Tests the coordinator that owns the navigation stack and also shows the feedback questionnaire.
 * The first part pushes, presents, dismisses and pops controllers and compares the coordinator's
 * record with the real navigation controller. The second part checks how a feedback form becomes
 * display input and how the answers of a step become a request. The last part runs the
 * questionnaire on screen against a fake session and follows its submissions, log lines, counters
 * and cancelling. Coordinator, Session and chat client are process-wide, so the fixtures prepare
 * them before a test uses them.
 */
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/ui/navigation/MainCoordinator.hpp"
#include "Talvik/ui/navigation/NavigationChatPresentation.hpp"
#include "platform/ui/controls/BarButtonItem.hpp"
#include "tests/support/Simulator.hpp"
#include "tests/client/ClientTestSupport.hpp"
#include "tests/client/RunningChat.hpp"
#include "tests/support/FakeURLSession.hpp"
#include "tests/ui/navigation/NavigationTestSupport.hpp"

namespace talvik::testing {
namespace {

class MainCoordinatorTest : public ScreenTest {
protected:
  // The shared coordinator's controller has to be on screen before the coordinator can present
  // anything over it.
  MainCoordinatorTest() {
    root->present(coordinatorNavigation(), false);
    settle();
  }

  static const std::shared_ptr<ui::NavigationController>& coordinatorNavigation() {
    return MainCoordinator::shared()->navigationController();
  }
};

// Replacing the stack has two effects: the presented controller is dismissed and forgotten, and
// the stack holds just the new controller.
TEST_F(MainCoordinatorTest, PushReplacingTheStackDismissesWhatWasPresented) {
  MainCoordinator::pushViewController(ui::ViewController::make(), false);
  auto presented = ui::ViewController::make();
  MainCoordinator::present(presented, std::nullopt, false);
  settle();
  ASSERT_EQ(coordinatorNavigation()->presentedViewController(), presented);

  auto only = ui::ViewController::make();
  // The last argument asks for the replacement; the earlier push leaves it out.
  MainCoordinator::pushViewController(only, false, true);
  advance(1);
  EXPECT_EQ(coordinatorNavigation()->presentedViewController(), nullptr);
  EXPECT_EQ(coordinatorNavigation()->viewControllers(), std::vector<std::shared_ptr<ui::ViewController>>{only});
  EXPECT_EQ(MainCoordinator::currentViewController(), only);
  EXPECT_EQ(MainCoordinator::presentedViewController(), nullptr);
}

// The style is set to page sheet beforehand, so a change is visible. Both a missing value and
// false leave it alone; true switches to full screen.
TEST_F(MainCoordinatorTest, PresentSetsFullScreenOnlyWhenAsked) {
  for (auto [fullScreen, expected] : {std::pair{std::optional<bool>{}, ui::ModalPresentationStyle::pageSheet},
                                      std::pair{std::optional<bool>{false}, ui::ModalPresentationStyle::pageSheet},
                                      std::pair{std::optional<bool>{true}, ui::ModalPresentationStyle::fullScreen}}) {
    auto controller = ui::ViewController::make();
    controller->setModalPresentationStyle(ui::ModalPresentationStyle::pageSheet);
    bool completed = false;
    MainCoordinator::present(controller, fullScreen, false, true, false, [&] { completed = true; });
    advance(1);
    EXPECT_EQ(controller->modalPresentationStyle(), expected);
    EXPECT_TRUE(completed);
    // Ends this round's presentation so that the next controller starts with nothing presented.
    MainCoordinator::dismissPresentedViewController(false);
    advance(1);
  }
}

TEST_F(MainCoordinatorTest, DismissForgetsAControllerThatIsNoLongerModal) {
  // With nothing presented the call must simply return.
  MainCoordinator::dismissPresentedViewController();  // nothing presented
  auto presented = ui::ViewController::make();
  MainCoordinator::present(presented, std::nullopt, false);
  settle();
  // Dismisses through the navigation controller and not the coordinator, so the coordinator's
  // record is now out of date. The next dismiss call has to clear it although nothing is modal any
  // more.
  coordinatorNavigation()->dismiss(false);
  advance(1);

  MainCoordinator::dismissPresentedViewController();
  EXPECT_EQ(MainCoordinator::presentedViewController(), nullptr);
}

// Three controllers are pushed. One pop leaves two, so index 1 is the new top; popping to the root
// leaves the first.
TEST_F(MainCoordinatorTest, PopsLeaveTheNewTopAsCurrent) {
  auto first = ui::ViewController::make();
  MainCoordinator::pushViewController(first, false);
  MainCoordinator::pushViewController(ui::ViewController::make(), false);
  MainCoordinator::pushViewController(ui::ViewController::make(), false);
  MainCoordinator::popCurrentViewController(false);
  EXPECT_EQ(MainCoordinator::currentViewController(), coordinatorNavigation()->viewControllers().at(1));
  MainCoordinator::popToRootViewController(false);
  EXPECT_EQ(MainCoordinator::currentViewController(), first);
}

TEST_F(MainCoordinatorTest, BarSettings) {
  const auto& bar = *coordinatorNavigation()->navigationBar();
  MainCoordinator::enableLargeTitles();
  EXPECT_TRUE(bar.prefersLargeTitles());
  MainCoordinator::disableLargeTitles();
  EXPECT_FALSE(bar.prefersLargeTitles());

  MainCoordinator::setNavigationTintColor(ui::Color::systemRed());
  EXPECT_EQ(bar.ownTintColor(), ui::Color::systemRed());
  MainCoordinator::setLargeTitleDisplayMode(ui::LargeTitleDisplayMode::never);
  EXPECT_EQ(coordinatorNavigation()->navigationItem()->largeTitleDisplayMode(), ui::LargeTitleDisplayMode::never);
  MainCoordinator::setHideBackButtonTitle(true);
  // The offset belongs to the BarButtonItem class and not to one bar, so the test sets it back to
  // zero at the end.
  EXPECT_EQ(ui::BarButtonItem::backButtonTitlePositionAdjustment(), (ui::Point{-1000.0, 0.0}));
  MainCoordinator::setHideBackButtonTitle(false);
  EXPECT_EQ(ui::BarButtonItem::backButtonTitlePositionAdjustment(), (ui::Point{0.0, 0.0}));
}

// Feedback ---------------------------------------------------------------------------------------------

FeedbackForm completeForm() {
  // Has all three parts a questionnaire needs: rating scale, predefined buttons and free text.
  // Tests take one away to get an incomplete form.
  FeedbackForm form;
  form.formTitle = "Bot feedback";
  form.nextButton = "Next";
  form.backButton = "Back";
  form.sendButton = "Send";
  form.thanksText = "Thanks!";
  form.triggerType = TriggerType::botConversation;
  // Two of the four labels cannot be shown: the second has an empty address and the third one that
  // does not parse. The first and fourth remain, in that order.
  form.ratingScale = RatingScale{"How was it?",
                                 {{"1", "http://127.0.0.1/bad.png", "Bad", "negative", true},
                                  {"2", "", "Empty", "neutral", true},
                                  {"3", "http://[bad", "Broken", "neutral", true},
                                  {"4", "http://127.0.0.1/good.png", "Good", "positive", false}},
                                 5};
  // The buttons are grouped by sentiment, so the rating chosen first decides which titles the
  // second step offers.
  form.predefinedButtons = PredefinedButtons{
      {{SentimentKey::fromRawValue("negative"), Sentiment{"What went wrong?", {{"a", "Slow"}, {"b", "Wrong"}}}},
       {SentimentKey::fromRawValue("positive"), Sentiment{"What went well?", {{"c", "Fast"}}}}},
      true,
      true};
  form.freeForm = FreeForm{"Anything else?", true, "Your feedback"};
  return form;
}

TEST_F(MainCoordinatorTest, InputSkipsEditLabelsWithoutAnAddressAndKeepsTheOrder) {
  auto input = MainCoordinator::feedbackInput(completeForm());
  ASSERT_TRUE(input);
  // Four labels go in and two come out, so item 1 is the label with rating 4.
  ASSERT_EQ(input->emojiData.items.size(), 2u);
  EXPECT_EQ(input->emojiData.items[0].text, "Bad");
  EXPECT_EQ(input->emojiData.items[1].text, "Good");
  EXPECT_FALSE(input->emojiData.items[1].showRating);
  EXPECT_EQ(input->emojiData.title, "How was it?");
  EXPECT_EQ(input->textInputData.title, "Anything else?");
  EXPECT_EQ(input->submitButtonTitle, "Send");
  EXPECT_EQ(input->exitScreenText, "Thanks!");
  EXPECT_TRUE(input->enablePredefinedButtonsStep && input->enableFreeFormStep && input->useSentimentButtons);

  // Removes one part at a time. Any missing part means no input at all, not a shorter
  // questionnaire.
  for (const auto& drop : std::vector<std::function<void(FeedbackForm&)>>{
           [](FeedbackForm& form) { form.ratingScale = std::nullopt; },
           [](FeedbackForm& form) { form.predefinedButtons = std::nullopt; },
           [](FeedbackForm& form) { form.freeForm = std::nullopt; },
       }) {
    auto form = completeForm();
    drop(form);
    EXPECT_FALSE(MainCoordinator::feedbackInput(form));
  }
}

// A submission carries the answers up to its own step, and the rating is required throughout. The
// button step also needs a choice, while the text step accepts missing buttons and missing text.
TEST_F(MainCoordinatorTest, SubmissionOfEachStep) {
  const EmojiSelection bad{"Bad", "negative"};
  const ButtonSelection slow{{0}, {"Slow"}};
  using Buttons = std::vector<std::string>;
  struct Case {
    const char* name;
    FeedbackStep step;
    std::optional<EmojiSelection> emoji;
    std::optional<ButtonSelection> buttons;
    std::optional<std::string> text;
    bool sent;
    Buttons chosen;
    std::optional<std::string> freeform;
  };
  // Two cases are easy to miss. Rating after buttons passes a choice, but the rating step leaves
  // it out. Empty text passes no text, yet the text step sends an empty string, where the earlier
  // steps leave the field unset.
  const std::vector<Case> cases{
      {"rating", FeedbackStep::emojiSelection, bad, std::nullopt, std::nullopt, true, {}, std::nullopt},
      {"rating after buttons", FeedbackStep::emojiSelection, bad, slow, std::nullopt, true, {}, std::nullopt},
      {"no rating", FeedbackStep::emojiSelection, std::nullopt, std::nullopt, std::nullopt, false, {}, std::nullopt},
      {"buttons", FeedbackStep::buttonSelection, bad, slow, std::nullopt, true, {"Slow"}, std::nullopt},
      {"buttons without choice",
       FeedbackStep::buttonSelection,
       bad,
       std::nullopt,
       std::nullopt,
       false,
       {},
       std::nullopt},
      {"text", FeedbackStep::textInput, bad, slow, "Too slow", true, {"Slow"}, "Too slow"},
      {"text without buttons", FeedbackStep::textInput, bad, std::nullopt, "Just text", true, {}, "Just text"},
      {"empty text", FeedbackStep::textInput, bad, slow, std::nullopt, true, {"Slow"}, ""},
      {"text without rating", FeedbackStep::textInput, std::nullopt, slow, "lost", false, {}, std::nullopt},
  };
  Session::setLanguageCode("de");
  for (const auto& c : cases) {
    auto request = MainCoordinator::feedbackSubmission(completeForm(), c.step, c.emoji, c.buttons, c.text);
    // Ends the test on a mismatch, so the request is not read when it is absent.
    ASSERT_EQ(request.has_value(), c.sent) << c.name;
    if (!request) continue;
    const auto& feedback = request->feedback;
    EXPECT_EQ(feedback.buttons_chosen, c.chosen) << c.name;
    EXPECT_EQ(feedback.freeform_text, c.freeform) << c.name;
    EXPECT_EQ(feedback.rating, "Bad") << c.name;
    EXPECT_EQ(feedback.sentiment, "negative") << c.name;
    EXPECT_EQ(feedback.language_code, "de") << c.name;
    // The 5 comes from the rating scale itself and not from counting its four labels.
    EXPECT_EQ(feedback.rating_system, 5) << c.name;
    EXPECT_EQ(feedback.index, 1) << c.name;
    EXPECT_EQ(feedback.formTitle, "Bot feedback") << c.name;
  }
}

class FeedbackPresentationTest : public MainCoordinatorTest {
protected:
  // The fake session and the config service are in place before the client starts, so the start
  // already uses them. The navigation controller presented by the base fixture is dismissed first,
  // which leaves the root free for the chat.
  FeedbackPresentationTest() {
    HTTPClient::setSession(backend);
    root->dismiss(false);
    settle();
    root->view()->setFrame(ui::Rect::make(0, 0, 375, 800));
    TalvikChatClient::setConfigServiceFactory([] { return std::make_shared<FakeConfigService>(); });
    TalvikChatClient::start("bot-key");
    settle();
    Session::setChatToken("chat-token");
  }
  // The open form is reachable through a static accessor, so one left behind would show up in the
  // next test. It is closed and its fade completed before the fake session is removed.
  ~FeedbackPresentationTest() override {
    if (auto shown = FeedbackFormView::current()) shown->closeButtonTapped();
    advance(FeedbackFormView::fadeDuration);
    HTTPClient::setSession(nullptr);
  }

  // Without a form the settings are applied with no feedback entry at all, which is the other way
  // a questionnaire can be missing.
  static void useSettingsWith(std::optional<FeedbackForm> form) {
    ConfigDTO config;
    if (form) config.settings.feedbackSettings = {{"en", LanguageFeedbackSetting{"en-id", {*form}}}};
    ConfigService::make()->apply(config);
  }

  // Returns null if no form came up. The callbacks count cancels and record the submitted steps,
  // ignoring the answers passed along.
  std::shared_ptr<FeedbackFormView> show(TriggerType trigger) {
    MainCoordinator::showFeedbackForm(
        trigger, [this] { ++cancels; }, [this](FeedbackStep step, auto&&...) { submitted.push_back(step); });
    advance(FeedbackFormView::fadeDuration);
    auto overlay = FeedbackFormView::current();
    if (overlay) {
      // Gives the form a fixed frame and lays it out at once, so its buttons have real positions
      // for the simulated taps.
      overlay->setFrame(ui::Rect::make(0, 500, 375, FeedbackFormView::height));
      overlay->layoutIfNeeded();
    }
    return overlay;
  }

  // Picks the feedback bodies out of all recorded calls, as the chat may send other requests
  // through the same session.
  std::vector<nlohmann::json> sentFeedback() const {
    std::vector<nlohmann::json> bodies;
    for (const auto& call : backend->calls()) {
      if (call.request.url->path().ends_with("/feedback") && call.request.httpBody) {
        bodies.push_back(nlohmann::json::parse(call.request.httpBody->begin(), call.request.httpBody->end()));
      }
    }
    return bodies;
  }

  std::shared_ptr<test::FakeURLSession> backend = test::FakeURLSession::make();
  std::vector<FeedbackStep> submitted;
  int cancels = 0;
};

TEST_F(FeedbackPresentationTest, AnIncompleteFormShowsNothingAndCountsNothing) {
  auto noFreeForm = completeForm();
  noFreeForm.freeForm = std::nullopt;
  // Covers both ways to be incomplete: no form in the settings, and a form without its free text
  // part. Each attempt logs one line and leaves the counter at zero.
  for (const auto& form : {std::optional<FeedbackForm>{}, std::optional<FeedbackForm>{noFreeForm}}) {
    useSettingsWith(form);
    EXPECT_EQ(show(TriggerType::botConversation), nullptr);
  }
  EXPECT_EQ(linesStartingWith("Unable to retrieve feedback form data.").size(), 2u);
  EXPECT_EQ(MainCoordinator::botFeedbackShownCount(), 0);
}

// Walks through all three steps. The first emoji is Bad with a negative sentiment, so the second
// step offers Slow and Wrong, and index 1 picks Wrong.
TEST_F(FeedbackPresentationTest, EveryStepIsSubmittedAndTheTextKeptWithoutButtons) {
  useSettingsWith(completeForm());
  auto overlay = show(TriggerType::botConversation);
  ASSERT_TRUE(overlay);
  EXPECT_EQ(MainCoordinator::botFeedbackShownCount(), 1);
  EXPECT_EQ(MainCoordinator::handoverFeedbackShownCount(), 0);

  ASSERT_TRUE(ui::Simulator::tap(*overlay->emojiSelectionView->emojiButtons().at(0)));
  ASSERT_TRUE(ui::Simulator::tap(*overlay->nextButton));
  ASSERT_TRUE(ui::Simulator::tap(*overlay->buttonsSelectionView->buttons().at(1)));
  ASSERT_TRUE(ui::Simulator::tap(*overlay->nextButton));
  overlay->textInputView->textView->setText("Took ages");
  // The delegate method is called by hand so that the form takes in the text set from code.
  overlay->textInputView->textViewDidChange(*overlay->textInputView->textView);
  ASSERT_TRUE(ui::Simulator::tap(*overlay->nextButton));
  settle();

  EXPECT_EQ(submitted, (std::vector<FeedbackStep>{FeedbackStep::emojiSelection, FeedbackStep::buttonSelection,
                                                  FeedbackStep::textInput}));
  // The three submissions travel at once and may reach the backend in any order.
  std::multiset<std::string> answers;
  // Turns a body into one string, the button list followed by the text, with a dash where the text
  // is absent. The button step gives ["Wrong"] and a dash. The multiset then compares the answers
  // without regard to order.
  for (const auto& body : sentFeedback()) {
    const auto& feedback = body["feedback"];
    EXPECT_EQ(feedback["trigger_type"], "bot_conversation");
    answers.insert(feedback["buttons_chosen"].dump() + " " + feedback.value("freeform_text", "-"));
  }
  EXPECT_EQ(answers, (std::multiset<std::string>{"[] -", R"(["Wrong"] -)", R"(["Wrong"] Took ages)"}));
  // Answers are logged again with later steps: the emoji in all three, the buttons in the last
  // two, the text in the last.
  EXPECT_EQ(linesStartingWith("Emoji Selected: Bad, Sentiment: negative").size(), 3u);
  EXPECT_EQ(linesStartingWith("Buttons Selected at indices: [1], Titles: [\"Wrong\"]").size(), 2u);
  EXPECT_EQ(linesStartingWith("Text Input: Took ages").size(), 1u);

  // Closing after the last step still reports a cancel.
  overlay->closeButtonTapped();
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(linesStartingWith("Feedback form was cancelled.").size(), 1u);
}

// "Cancel chat" ends the chat from its questionnaire's close. The host
// closing the chat while that questionnaire is open must not leave the next
// chat's "Cancel chat" doing nothing.
TEST_F(FeedbackPresentationTest, CancelChatAsksAgainAfterTheChatWasClosedUnderItsQuestionnaire) {
  useSettingsWith(completeForm());
  backend->setResponder([](const platform::net::URLRequest&) { return test::ScriptedReply::json("{}"); });
  Session::submit(MessageOperation::replace({message("m1", 1), message("m2", 2), message("m3", 3)}));
  advance(0.3);
  auto presentation = NavigationChatPresentation::makeDefault(runningChat());
  // Opens the chat and taps its menu entry. It returns false if the chat, the menu or the entry is
  // missing, so the caller's assertion fails instead of a null pointer being used.
  const auto cancelChatInANewChat = [&] {
    presentation->presentChat(BehaviorTypeEnum::native);
    advance(1);
    auto chat = std::dynamic_pointer_cast<ui::NavigationController>(root->presentedViewController());
    if (!chat || chat->viewControllers().empty()) return false;
    auto menu = chat->viewControllers().front()->navigationItem()->leftBarButtonItem()->menu();
    auto cancel = menu ? menu->actionTitled("Cancel chat") : nullptr;
    if (!cancel) return false;
    cancel->perform();
    advance(FeedbackFormView::fadeDuration);
    return true;
  };

  ASSERT_TRUE(cancelChatInANewChat());
  // Holding the old form keeps its memory in use, so the new form cannot get the same address and
  // the comparison further down is meaningful.
  auto abandoned = FeedbackFormView::current();
  ASSERT_TRUE(abandoned);
  // Closes the chat as the host would, without touching the questionnaire's own close button.
  TalvikChatClient::closeChat();
  advance(1);
  ASSERT_EQ(root->presentedViewController().get(), nullptr);

  ASSERT_TRUE(cancelChatInANewChat());
  auto overlay = FeedbackFormView::current();
  ASSERT_TRUE(overlay);
  EXPECT_NE(overlay.get(), abandoned.get());
  // Being current is not enough; the new form must also be in a window.
  EXPECT_TRUE(overlay->windowPointer());
  // This form was opened from the chat menu and not through show, so the fixture's cancel counter
  // is not connected to it.
  EXPECT_EQ(cancels, 0);
  overlay->closeButtonTapped();
  advance(1);
  EXPECT_EQ(root->presentedViewController().get(), nullptr) << "the chat ended and closed";
  // One line in total: the abandoned form did not report a cancel when its chat was closed.
  EXPECT_EQ(linesStartingWith("Feedback form was cancelled.").size(), 1u);
}

// The two triggers have separate counters, so showing the handover form must leave the bot count
// at zero.
TEST_F(FeedbackPresentationTest, HandoverFormRaisesItsOwnCounter) {
  auto form = completeForm();
  form.triggerType = TriggerType::handoverConversation;
  useSettingsWith(form);
  ASSERT_TRUE(show(TriggerType::handoverConversation));
  EXPECT_EQ(MainCoordinator::handoverFeedbackShownCount(), 1);
  EXPECT_EQ(MainCoordinator::botFeedbackShownCount(), 0);
}

}  // namespace
}  // namespace talvik::testing
