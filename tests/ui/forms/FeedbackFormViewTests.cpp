/*
 * Runs the feedback questionnaire through its steps: an emoji rating, then optionally a choice of
 * buttons and a free text, then a thank-you screen. The fixture presents the overlay over the root
 * screen and records its two callbacks, one for each completed step and one for cancelling. The
 * rating decides which buttons the second step offers, and later reports repeat the earlier
 * answers. Further tests cover the life of the overlay: one at a time, removed after its fade, and
 * neither blocking the next one nor calling back once its run has ended.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/client/TalvikRuntime.hpp"
#include "Talvik/ui/forms/FeedbackFormView.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "tests/support/Simulator.hpp"
#include "tests/support/FakeURLSession.hpp"
#include "tests/ui/forms/FormsTestSupport.hpp"

namespace talvik::testing {
namespace {

// One report of the overlay.
struct Report {
  FeedbackStep step;
  // An empty optional means that the step has not been answered, which is different from an answer
  // without content.
  std::optional<EmojiSelection> emoji;
  std::optional<ButtonSelection> buttons;
  std::optional<std::string> text;

  friend bool operator==(const Report&, const Report&) = default;
};

// Lets a failed comparison print readable reports. An answer that was not given appears as "-".
std::ostream& operator<<(std::ostream& out, const Report& report) {
  out << "step " << static_cast<int>(report.step) << ", emoji " << (report.emoji ? report.emoji->text : "-")
      << ", buttons";
  if (report.buttons) {
    for (const auto& title : report.buttons->titles) out << " " << title;
  } else {
    out << " -";
  }
  return out << ", text " << report.text.value_or("-");
}

// The sets hold 3, 1 and 2 buttons, so the number alone tells which one is shown. "bored", used by
// one of the emojis, has no set on purpose.
PredefinedButtonsData sentiments() {
  PredefinedButtonsData data;
  data.sentiments.emplace(SentimentKeyCase::negative,
                          SentimentData{"What went wrong?", {{"n1", "Slow"}, {"n2", "Rude"}, {"n3", "Wrong"}}});
  data.sentiments.emplace(SentimentKeyCase::neutral, SentimentData{"What could be better?", {{"m1", "Clarity"}}});
  data.sentiments.emplace(SentimentKeyCase::positive,
                          SentimentData{"What did you like?", {{"p1", "Fast"}, {"p2", "Kind"}}});
  return data;
}

// The order matters, as tests fill this by position: {false, true} leaves out the buttons, keeps
// the text and leaves the sentiment switch at true.
struct Steps {
  bool buttons = true;
  bool text = true;
  bool sentimentButtons = true;
};

// Tests pick ratings by position in the emoji list: 0 is Bad, 1 Okay, 2 Good and 3 Meh.
FeedbackFormView::Input questionnaire(Steps steps) {
  // The text serves as both label and image name. The parsed URL is dereferenced without a check,
  // so the text has to be fit for a URL path.
  const auto item = [](const std::string& text, const std::string& sentiment) {
    return EmojiItem{*platform::URL::parse("http://127.0.0.1/emoji/" + text + ".png"), text, sentiment, true};
  };
  return {
      .emojiData = {"How did we do?",
                    {item("Bad", "negative"), item("Okay", "neutral"), item("Good", "positive"), item("Meh", "bored")}},
      .textInputData = {"Anything else?"},
      .exitScreenText = "Thank you for your feedback!",
      .enablePredefinedButtonsStep = steps.buttons,
      .enableFreeFormStep = steps.text,
      .useSentimentButtons = steps.sentimentButtons,
      .nextButtonTitle = "Next",
      .backButtonTitle = "Back",
      .submitButtonTitle = "Send",
      .predefinedButtonsData = sentiments()};
}

// The overlay presented over the key window's screen, its reports recorded.
class FeedbackFormViewTest : public FormsTest {
protected:
  // The fake session has to be in place before a questionnaire is presented, so that its requests
  // stay off the network. The width of 375 is also the width of a page, on which the scroll
  // offsets below rely.
  FeedbackFormViewTest() {
    HTTPClient::setSession(backend);
    root->view()->setFrame(ui::Rect::make(0, 0, 375, 800));
  }
  // An overlay still up is closed the regular way and given its fade, since the current one is
  // shared between tests. Its cancel callback counts into this fixture, which is still whole while
  // this body runs. The session is reset last.
  ~FeedbackFormViewTest() override {
    if (auto shown = FeedbackFormView::current()) shown->closeButtonTapped();
    settle();
    advance(FeedbackFormView::fadeDuration);
    HTTPClient::setSession(nullptr);
  }

  // Presents a questionnaire, waits out its fade and returns it, or null when none is current. The
  // frame is set by hand and laid out at once, so that the buttons have real positions when they
  // are tapped.
  std::shared_ptr<FeedbackFormView> present(Steps steps = {}) {
    FeedbackFormView::present(
        questionnaire(steps), [this] { ++cancels; },
        [this](FeedbackStep step, const std::optional<EmojiSelection>& emoji,
               const std::optional<ButtonSelection>& buttons, const std::optional<std::string>& text) {
          reports.push_back({step, emoji, buttons, text});
        });
    advance(FeedbackFormView::fadeDuration);
    auto overlay = FeedbackFormView::current();
    if (overlay) overlay->setFrame(ui::Rect::make(0, 500, 375, FeedbackFormView::height));
    if (overlay) overlay->layoutIfNeeded();
    return overlay;
  }

  // A failed ASSERT ends only this helper, so the calling test goes on. An index past the last
  // emoji throws from at().
  void rate(FeedbackFormView& overlay, std::size_t index) {
    ASSERT_TRUE(ui::Simulator::tap(*overlay.emojiSelectionView->emojiButtons().at(index)));
  }
  // Tapping a button that is already chosen takes the choice back, so calling this twice with one
  // index leaves nothing chosen.
  void choose(FeedbackFormView& overlay, std::size_t index) {
    ASSERT_TRUE(ui::Simulator::tap(*overlay.buttonsSelectionView->buttons().at(index)));
  }
  // Gives false when the tap does not get through, as with a disabled button. Callers use that as
  // a result and not just as a check.
  static bool tapNext(FeedbackFormView& overlay) { return ui::Simulator::tap(*overlay.nextButton); }

  // Looks below the root view only; layers on a screen presented over it are not counted.
  std::vector<std::shared_ptr<ui::View>> backgrounds() const {
    return ui::Inspector::findByAccessibilityIdentifier(*root->view(), FeedbackFormView::backgroundIdentifier);
  }

  std::shared_ptr<test::FakeURLSession> backend = test::FakeURLSession::make();
  std::vector<Report> reports;
  int cancels = 0;
};

const EmojiSelection bad{"Bad", "negative"};
const EmojiSelection good{"Good", "positive"};

TEST_F(FeedbackFormViewTest, PresentsOneOverlayAtTheBottomOverADimmedScreen) {
  auto overlay = present();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->superview(), root->view());
  EXPECT_EQ(overlay->alpha(), 1.0);
  ASSERT_EQ(backgrounds().size(), 1u);
  EXPECT_EQ(backgrounds()[0]->backgroundColor(), ui::Color::black().withAlpha(0.5));
  ASSERT_NE(overlay->bottomConstraint(), nullptr);
  EXPECT_TRUE(overlay->bottomConstraint()->isActive());
  EXPECT_EQ(overlay->bottomConstraint()->constant(), 0);

  // A second call while one is up is ignored: the same overlay stays current and no second dimmed
  // layer is added.
  FeedbackFormView::present(questionnaire({}), nullptr, nullptr);
  EXPECT_EQ(FeedbackFormView::current(), overlay);
  EXPECT_EQ(ui::Inspector::findAll<FeedbackFormView>(*root->view()).size(), 1u);
  EXPECT_EQ(backgrounds().size(), 1u);
}

TEST_F(FeedbackFormViewTest, StepsFollowTheSwitches) {
  struct Case {
    Steps steps;
    std::vector<FeedbackStep> expected;
    std::string firstNextTitle;
  };
  // With both switches off the rating is the first and also the last step, so its button already
  // reads "Send".
  const std::vector<Case> cases{
      {{true, true}, {FeedbackStep::emojiSelection, FeedbackStep::buttonSelection, FeedbackStep::textInput}, "Next"},
      {{true, false}, {FeedbackStep::emojiSelection, FeedbackStep::buttonSelection}, "Next"},
      {{false, true}, {FeedbackStep::emojiSelection, FeedbackStep::textInput}, "Next"},
      {{false, false}, {FeedbackStep::emojiSelection}, "Send"},
  };
  for (const auto& c : cases) {
    // Built directly and never presented, so nothing becomes current and several can be made in a
    // row.
    auto overlay = std::make_shared<FeedbackFormView>(questionnaire(c.steps), nullptr, nullptr);
    std::vector<FeedbackStep> steps;
    for (const auto& [step, page] : overlay->steps()) steps.push_back(step);
    EXPECT_EQ(steps, c.expected);
    EXPECT_EQ(overlay->pageControl->numberOfPages(), static_cast<int>(c.expected.size()));
    EXPECT_EQ(overlay->nextButton->title(), c.firstNextTitle);
    EXPECT_TRUE(overlay->backButton->isHidden());
  }
}

TEST_F(FeedbackFormViewTest, RatingOnlyFormReportsOnceAndThanks) {
  auto overlay = present({false, false});
  rate(*overlay, 0);
  ASSERT_TRUE(tapNext(*overlay));

  EXPECT_EQ(reports, (std::vector<Report>{{FeedbackStep::emojiSelection, bad, std::nullopt, std::nullopt}}));
  EXPECT_TRUE(overlay->isShowingExitScreen());
  EXPECT_EQ(overlay->exitView->superview(), overlay->contentView);
  EXPECT_NE(findWithText<ui::Label>(*overlay, "Thank you for your feedback!"), nullptr);
  for (const auto& hidden : std::vector<std::shared_ptr<ui::View>>{overlay->backButton, overlay->nextButton,
                                                                   overlay->pageControl, overlay->scrollView}) {
    EXPECT_TRUE(hidden->isHidden());
  }
  // Reaching the thank-you screen is not a cancel, and the overlay stays up until it is closed.
  EXPECT_EQ(cancels, 0);
  EXPECT_EQ(FeedbackFormView::current(), overlay);
}

TEST_F(FeedbackFormViewTest, NextWaitsForARatingAndForAButtonButNotForText) {
  auto overlay = present();
  EXPECT_FALSE(overlay->nextButton->isEnabled());
  EXPECT_EQ(overlay->nextButton->backgroundColor(), ui::Color::lightGray());
  // First the tap, which a disabled button does not accept, then the handler itself, which has to
  // refuse as well when no rating is given.
  EXPECT_FALSE(tapNext(*overlay));
  overlay->nextButtonTapped();
  EXPECT_TRUE(reports.empty());

  rate(*overlay, 2);
  EXPECT_TRUE(overlay->nextButton->isEnabled());
  ASSERT_TRUE(tapNext(*overlay));
  EXPECT_EQ(overlay->currentStepIndex(), 1u);
  EXPECT_FALSE(overlay->nextButton->isEnabled());

  choose(*overlay, 0);
  EXPECT_TRUE(overlay->nextButton->isEnabled());
  // The second tap on the same button takes the choice back, and the button for the next step
  // locks again.
  choose(*overlay, 0);
  EXPECT_FALSE(overlay->nextButton->isEnabled());
  EXPECT_EQ(overlay->selectedButton(), std::nullopt);

  choose(*overlay, 1);
  ASSERT_TRUE(tapNext(*overlay));
  EXPECT_EQ(overlay->nextButton->title(), "Send");
  // Nothing has been typed yet: the free text is optional, so the last step can be sent at once.
  EXPECT_TRUE(overlay->nextButton->isEnabled());
}

TEST_F(FeedbackFormViewTest, EveryStepReportsItselfWithTheAnswersSoFar) {
  auto overlay = present();
  rate(*overlay, 0);
  ASSERT_TRUE(tapNext(*overlay));
  EXPECT_FALSE(overlay->backButton->isHidden());
  EXPECT_EQ(overlay->pageControl->currentPage(), 1);
  EXPECT_EQ(overlay->scrollView->contentOffset().x, 375);
  // Tapped in the order 2, 0. The report keeps that order, {2, 0} with "Wrong" before "Slow", and
  // does not sort by position.
  choose(*overlay, 2);
  choose(*overlay, 0);
  ASSERT_TRUE(tapNext(*overlay));
  // Pages lie side by side, each 375 wide, so the third starts at 2 * 375 = 750.
  EXPECT_EQ(overlay->scrollView->contentOffset().x, 750);
  ASSERT_TRUE(ui::Simulator::type(*overlay->textInputView->textView, "Too slow"));
  ASSERT_TRUE(tapNext(*overlay));

  const ButtonSelection chosen{{2, 0}, {"Wrong", "Slow"}};
  EXPECT_EQ(reports, (std::vector<Report>{{FeedbackStep::emojiSelection, bad, std::nullopt, std::nullopt},
                                          {FeedbackStep::buttonSelection, bad, chosen, std::nullopt},
                                          {FeedbackStep::textInput, bad, chosen, "Too slow"}}));
  EXPECT_TRUE(overlay->isShowingExitScreen());
  // The rating is logged once, when its own step is left, although all three reports carry it.
  EXPECT_EQ(linesStartingWith("Selected emoji: "),
            std::vector<std::string>{"Selected emoji: EmojiSelection(text: \"Bad\", sentiment: \"negative\")"});
}

TEST_F(FeedbackFormViewTest, GoingBackKeepsEarlierAnswersAndTheTypedText) {
  auto overlay = present();
  rate(*overlay, 0);
  tapNext(*overlay);
  choose(*overlay, 1);
  tapNext(*overlay);
  ASSERT_TRUE(ui::Simulator::type(*overlay->textInputView->textView, "Kept"));
  ASSERT_TRUE(ui::Simulator::tap(*overlay->backButton));
  EXPECT_EQ(overlay->currentStepIndex(), 1u);
  EXPECT_EQ(overlay->nextButton->title(), "Next");
  // Going back reports nothing, but passing a step again reports it again. That makes four:
  // rating, buttons, buttons, text.
  ASSERT_TRUE(tapNext(*overlay));
  ASSERT_TRUE(tapNext(*overlay));

  const ButtonSelection chosen{{1}, {"Rude"}};
  ASSERT_EQ(reports.size(), 4u);
  // The repeated button step already carries "Kept", because the text was typed before going back
  // and is part of the answers so far.
  EXPECT_EQ(reports[2], (Report{FeedbackStep::buttonSelection, bad, chosen, "Kept"}));
  EXPECT_EQ(reports[3], (Report{FeedbackStep::textInput, bad, chosen, "Kept"}));
}

TEST_F(FeedbackFormViewTest, ANewRatingRefillsTheButtonsAndForgetsTheChoiceAmongTheOldOnes) {
  auto overlay = present();
  rate(*overlay, 0);
  tapNext(*overlay);
  choose(*overlay, 2);
  ASSERT_TRUE(ui::Simulator::tap(*overlay->backButton));
  // From Bad to Good the set shrinks from three buttons to two. The old choice, index 2, would not
  // even exist in the new set, so it has to be dropped along with the old titles.
  rate(*overlay, 2);

  EXPECT_EQ(overlay->selectedButton(), std::nullopt);
  EXPECT_TRUE(overlay->buttonsSelectionView->selectedIndices().empty());
  EXPECT_EQ(overlay->buttonsSelectionView->titleLabel->text(), "What did you like?");
  ASSERT_TRUE(tapNext(*overlay));
  // The rating is reported anew with the new emoji and without buttons, so nothing of the dropped
  // choice leaks into it.
  EXPECT_EQ(reports.back(), (Report{FeedbackStep::emojiSelection, good, std::nullopt, std::nullopt}));
  EXPECT_FALSE(overlay->nextButton->isEnabled());

  choose(*overlay, 1);
  ASSERT_TRUE(tapNext(*overlay));
  EXPECT_EQ(reports.back(),
            (Report{FeedbackStep::buttonSelection, good, ButtonSelection{{1}, {"Kind"}}, std::nullopt}));
}

TEST_F(FeedbackFormViewTest, ButtonsComeFromTheRatingsSentimentOrNeutral) {
  struct Case {
    bool sentimentButtons;
    std::size_t rating;
    std::string title;
    std::size_t buttonCount;
  };
  // With the sentiment switch off, Bad and Good both lead to the one neutral button; with it on,
  // each gets the set of its own sentiment.
  const std::vector<Case> cases{
      {true, 0, "What went wrong?", 3},
      {true, 2, "What did you like?", 2},
      {false, 0, "What could be better?", 1},
      {false, 2, "What could be better?", 1},
  };
  for (const auto& c : cases) {
    auto overlay =
        std::make_shared<FeedbackFormView>(questionnaire({true, true, c.sentimentButtons}), nullptr, nullptr);
    // The overlay needs a place in the view tree for the tap to reach it. It is taken out again at
    // the end of the pass, so that the next one does not end up on top of it.
    root->view()->addSubview(overlay);
    ASSERT_TRUE(ui::Simulator::tap(*overlay->emojiSelectionView->emojiButtons().at(c.rating)));
    EXPECT_EQ(overlay->buttonsSelectionView->titleLabel->text(), c.title);
    EXPECT_EQ(overlay->buttonsSelectionView->buttons().size(), c.buttonCount);
    overlay->removeFromSuperview();
  }
}

TEST_F(FeedbackFormViewTest, UnknownSentimentLeavesTheButtonsAsTheyWere) {
  auto overlay = present();
  rate(*overlay, 0);
  tapNext(*overlay);
  choose(*overlay, 1);
  ui::Simulator::tap(*overlay->backButton);
  // Meh has the sentiment "bored", for which there is no set. Unlike a rating with a known
  // sentiment, it leaves both the old buttons and the choice among them, so the report below pairs
  // "Meh" with "Rude".
  rate(*overlay, 3);

  EXPECT_EQ(linesStartingWith("Sentiment '"),
            std::vector<std::string>{"Sentiment 'bored' not found in predefined buttons."});
  EXPECT_EQ(overlay->buttonsSelectionView->titleLabel->text(), "What went wrong?");
  ASSERT_TRUE(tapNext(*overlay));
  ASSERT_TRUE(tapNext(*overlay));
  EXPECT_EQ(reports.back(), (Report{FeedbackStep::buttonSelection, EmojiSelection{"Meh", "bored"},
                                    ButtonSelection{{1}, {"Rude"}}, std::nullopt}));
}

TEST_F(FeedbackFormViewTest, ClosingReportsCancelAndFadesOverlayAndBackgroundAway) {
  auto overlay = present();
  rate(*overlay, 1);
  ASSERT_TRUE(ui::Simulator::tap(*overlay->closeButton));
  // The cancel is reported at the tap, not after the fade. The alpha already reads its final 0,
  // but the overlay counts as current until the fade is over.
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(overlay->alpha(), 0);
  EXPECT_EQ(FeedbackFormView::current(), overlay);

  advance(FeedbackFormView::fadeDuration);
  EXPECT_EQ(overlay->superview(), nullptr);
  EXPECT_TRUE(backgrounds().empty());
  EXPECT_EQ(FeedbackFormView::current(), nullptr);
  EXPECT_TRUE(reports.empty());

  // The keyboard no longer moves it, and a new questionnaire can be shown.
  ui::Simulator::keyboardWillShow(ui::Rect::make(0, 500, 375, 300));
  // A keyboard shown after the close must leave the constraint at 0, which proves that the removed
  // overlay no longer reacts to it.
  EXPECT_EQ(overlay->bottomConstraint()->constant(), 0);
  EXPECT_NE(present(), nullptr);
}

// Only its own close takes a questionnaire down; when its screen goes away
// another way it is no longer on screen and must not stop the next one. One
// that an ended run left up goes when the next is shown: two never stack.
TEST_F(FeedbackFormViewTest, OneWhoseScreenWentAwayNoLongerStopsTheNext) {
  // Each case makes the overlay go away without its own close. Dismissing takes the hosting screen
  // with it; the shutdown leaves the overlay in the root view, where the next call to present has
  // to remove it.
  const struct {
    const char* name;
    bool onAPresentedScreen;
    std::function<void(ui::ViewController& screen)> goAway;
  } cases[] = {
      {"its screen was dismissed", true, [](ui::ViewController& screen) { screen.dismiss(false); }},
      {"the library was shut down and started again", false, [](ui::ViewController&) { TalvikRuntime::shutdown(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto screen = root;
    if (c.onAPresentedScreen) {
      screen = ui::ViewController::make();
      root->present(screen, false);
      settle();
    }
    auto abandoned = present();
    ASSERT_NE(abandoned, nullptr);
    // Confirms the premise: the overlay sits on the screen presented last, so dismissing that
    // screen really takes it away.
    ASSERT_EQ(abandoned->superview().get(), screen->view().get());
    c.goAway(*screen);
    settle();
    EXPECT_EQ(FeedbackFormView::current().get(), nullptr);

    auto next = present();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next.get(), abandoned.get());
    EXPECT_EQ(next->superview().get(), root->view().get());
    EXPECT_EQ(FeedbackFormView::current().get(), next.get());
    EXPECT_EQ(cancels, 0) << "the one that went away was not closed by the user";
    EXPECT_EQ(abandoned->superview(), nullptr);
    const auto shown = ui::Inspector::findAll<FeedbackFormView>(*root->view());
    ASSERT_EQ(shown.size(), 1u) << "two questionnaires stack";
    EXPECT_EQ(shown.front(), next);
    EXPECT_EQ(backgrounds().size(), 1u);
    if (c.onAPresentedScreen) {
      EXPECT_TRUE(ui::Inspector::findAll<FeedbackFormView>(*screen->view()).empty());
      EXPECT_TRUE(ui::Inspector::findByAccessibilityIdentifier(*screen->view(), FeedbackFormView::backgroundIdentifier)
                      .empty());
    }
    // Closing this one counts as a cancel, so the counter is reset after the fade. Otherwise the
    // next case would fail its check for 0.
    next->closeButtonTapped();
    advance(FeedbackFormView::fadeDuration);
    cancels = 0;
  }
}

// The run ended while its questionnaire was still up: the next run no longer
// counts it, and its callbacks would act on the next run (a cancel ends the
// chat), so none is called; its close must still take it and its dimmed
// layer down.
TEST_F(FeedbackFormViewTest, AQuestionnaireLeftUpWhenTheRunEndedReportsNothingAndStillCloses) {
  // The rating is the only step here, so a single tap on the next button leads straight to the
  // thank-you screen.
  auto leftUp = present({false, false});
  ASSERT_NE(leftUp, nullptr);
  TalvikRuntime::shutdown();
  settle();
  // The shutdown must not remove the overlay by itself, or the rest of the test would have nothing
  // to tap.
  ASSERT_TRUE(leftUp->windowPointer());

  // The overlay still works for the user up to the thank-you screen; it is just that neither
  // callback is called.
  rate(*leftUp, 2);
  ASSERT_TRUE(tapNext(*leftUp));
  EXPECT_TRUE(leftUp->isShowingExitScreen());
  ASSERT_TRUE(ui::Simulator::tap(*leftUp->closeButton));
  advance(FeedbackFormView::fadeDuration);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(cancels, 0);
  EXPECT_FALSE(leftUp->superview()) << "it stays up";
  EXPECT_TRUE(backgrounds().empty());
}

TEST_F(FeedbackFormViewTest, ClosingTheThankYouScreenAlsoReportsCancel) {
  auto overlay = present({false, false});
  rate(*overlay, 0);
  tapNext(*overlay);
  ASSERT_TRUE(ui::Simulator::tap(*overlay->closeButton));
  advance(FeedbackFormView::fadeDuration);
  // The step had been reported before the close, so this form ends with one report and one cancel.
  // A cancel therefore does not mean that no answer was given.
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(FeedbackFormView::current(), nullptr);
}

TEST_F(FeedbackFormViewTest, KeyboardLiftsTheOverlayAndLowersItAgain) {
  auto overlay = present();
  ui::Simulator::keyboardWillShow(ui::Rect::make(0, 500, 375, 300), 0.4);
  // The overlay is lifted by the full 300 points of the keyboard, over the duration that the
  // notification gives.
  EXPECT_EQ(overlay->bottomConstraint()->constant(), -300);
  ASSERT_FALSE(ui::View::recordedAnimations().empty());
  EXPECT_EQ(ui::View::recordedAnimations().back().duration, 0.4);

  // Without an end frame the height is unknown, so the overlay stays where the last keyboard put
  // it.
  ui::Simulator::keyboardWillShow(std::nullopt);
  EXPECT_EQ(overlay->bottomConstraint()->constant(), -300);

  // Hiding needs no frame to return to 0, and a missing duration is replaced by a quarter second.
  ui::Simulator::keyboardWillHide(std::nullopt, std::nullopt);
  EXPECT_EQ(overlay->bottomConstraint()->constant(), 0);
  EXPECT_EQ(ui::View::recordedAnimations().back().duration, 0.25);
}

TEST_F(FeedbackFormViewTest, TappingTheDimmedScreenOnlyPutsTheKeyboardAway) {
  // With the button step switched off, one tap on the next button leads from the rating to the
  // text.
  auto overlay = present({false, true});
  rate(*overlay, 0);
  tapNext(*overlay);
  ASSERT_TRUE(ui::Simulator::type(*overlay->textInputView->textView, "Hi"));
  ASSERT_TRUE(overlay->textInputView->textView->isFirstResponder());

  // The tap ends editing and nothing else: the questionnaire stays current, the typed text is kept
  // and no cancel is reported.
  ASSERT_TRUE(ui::Simulator::tap(*backgrounds().at(0)));
  EXPECT_FALSE(overlay->textInputView->textView->isFirstResponder());
  EXPECT_EQ(FeedbackFormView::current(), overlay);
  EXPECT_EQ(overlay->enteredText(), "Hi");
  EXPECT_EQ(cancels, 0);
}

}  // namespace
}  // namespace talvik::testing
