/*
 * Drives the rating, button and text pages of a questionnaire with simulated taps and typing, and
 * checks both what they report and how they look. The fixture puts a scripted session into the
 * shared HTTP client for the length of a test, so picture requests get a prepared reply or fail.
 * Each test adds a page to the root view, sets its callback, acts on it and compares the collected
 * reports. The picture tests also let the main loop run, because loading finishes later than the
 * page is built.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/ui/forms/ButtonsSelectionView.hpp"
#include "Talvik/ui/forms/EmojiSelectionView.hpp"
#include "Talvik/ui/forms/TextInputView.hpp"
#include "Talvik/ui/kit/ImageLoading.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "tests/support/Simulator.hpp"
#include "tests/client/ClientTestSupport.hpp"
#include "tests/support/FakeURLSession.hpp"
#include "tests/ui/forms/FormsTestSupport.hpp"

namespace talvik::testing {
namespace {

// The pages of the feedback questionnaire on their own. Pictures are asked
// of a session without a network.
class FeedbackPageTest : public FormsTest {
protected:
  // The session is set on the class, not on an object, so it outlives a test unless it is taken
  // back. The backend member is initialised before this body runs, although it is declared further
  // down.
  FeedbackPageTest() { HTTPClient::setSession(backend); }
  ~FeedbackPageTest() override { HTTPClient::setSession(nullptr); }

  static EmojiItem item(const std::string& text, const std::string& sentiment, bool showRating) {
    return {*platform::URL::parse("http://127.0.0.1/emoji/" + text + ".png"), text, sentiment, showRating};
  }
  std::shared_ptr<EmojiSelectionView> ratingPage() {
    // The middle item alone has its rating hidden, which gives the caption test a case of each
    // kind.
    auto page = std::make_shared<EmojiSelectionView>(EmojiSelectionData{
        "How did we do?",
        {item("Bad", "negative", true), item("Okay", "neutral", false), item("Good", "positive", true)}});
    root->view()->addSubview(page);
    return page;
  }
  std::shared_ptr<ButtonsSelectionView> buttonsPage(std::vector<std::string> titles = {"Slow", "Rude", "Wrong",
                                                                                       "Other"}) {
    auto page = std::make_shared<ButtonsSelectionView>();
    page->configure("What went wrong?", titles);
    root->view()->addSubview(page);
    return page;
  }

  std::shared_ptr<test::FakeURLSession> backend = test::FakeURLSession::make();
};

// The comparisons are exact, so a button caught halfway through a change of alpha or scale counts
// as neither chosen nor dimmed.
bool looksChosen(const ui::View& button) { return button.alpha() == 1.0 && button.transform().isIdentity(); }
bool looksDimmed(const ui::View& button) {
  return button.alpha() == EmojiSelectionView::dimmedAlpha &&
         button.transform() ==
             ui::AffineTransform::scale(EmojiSelectionView::dimmedScale, EmojiSelectionView::dimmedScale);
}

TEST_F(FeedbackPageTest, RatingPageDimsEveryChoiceButTheOneTapped) {
  auto page = ratingPage();
  std::vector<EmojiSelection> reported;
  page->onSelection = [&](const EmojiSelection& selection) { reported.push_back(selection); };
  const auto& buttons = page->emojiButtons();
  ASSERT_EQ(buttons.size(), 3u);
  for (const auto& button : buttons) EXPECT_TRUE(looksDimmed(*button));

  // The choice goes to 2, then to 1, then to 1 again. The second tap on 1 neither releases it nor
  // goes unreported, so three taps give three reports.
  ASSERT_TRUE(ui::Simulator::tap(*buttons[2]));
  ASSERT_TRUE(ui::Simulator::tap(*buttons[1]));
  ASSERT_TRUE(ui::Simulator::tap(*buttons[1]));

  EXPECT_TRUE(looksDimmed(*buttons[0]));
  EXPECT_TRUE(looksChosen(*buttons[1]));
  EXPECT_TRUE(looksDimmed(*buttons[2]));
  EXPECT_EQ(page->selectedIndex(), 1);
  EXPECT_EQ(reported, (std::vector<EmojiSelection>{{"Good", "positive"}, {"Okay", "neutral"}, {"Okay", "neutral"}}));
}

TEST_F(FeedbackPageTest, RatingPageCaptionsOnlyTheChoicesThatShowTheirRating) {
  auto page = ratingPage();
  EXPECT_NE(findWithText<ui::Label>(*page, "Bad"), nullptr);
  EXPECT_EQ(findWithText<ui::Label>(*page, "Okay"), nullptr);
  EXPECT_NE(findWithText<ui::Label>(*page, "Good"), nullptr);
  EXPECT_NE(findWithText<ui::Label>(*page, "How did we do?"), nullptr);
}

TEST_F(FeedbackPageTest, RatingPictureThatFailsToLoadLeavesATappableEmptyChoice) {
  auto page = ratingPage();
  // No reply is scripted for the picture, so letting the loop run here is what brings the request
  // to its failure.
  settle();
  const auto& button = page->emojiButtons()[0];
  auto picture = ui::Inspector::findFirst<ui::ImageView>(*button);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(requestedImageURL(*picture), page->data().items[0].imageURL);
  EXPECT_EQ(picture->image(), nullptr);
  // The three pictures have different addresses, so one line for this one means it was tried and
  // logged once.
  EXPECT_EQ(linesStartingWith("Failed to load image at http://127.0.0.1/emoji/Bad.png").size(), 1u);
  bool reported = false;
  page->onSelection = [&](const EmojiSelection&) { reported = true; };
  EXPECT_TRUE(ui::Simulator::tap(*button));
  EXPECT_TRUE(reported);
}

TEST_F(FeedbackPageTest, SvgRatingPicturesAreDrawnOnceTheLibraryHasStartedWithNoImageCellMade) {
  // Whatever earlier tests installed is gone; no image cell is made here.
  ChatAPI::setSVGRenderer(nullptr);
  // The reply is set before the first page is built. Both pages are therefore offered the same
  // SVG, and what differs between them is whether the client has been started.
  backend->setReply("http://127.0.0.1/emoji/Bad.png",
                    test::ScriptedReply::status(200,
                                                "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>"
                                                "<circle cx='20' cy='15' r='10' fill='gold'/></svg>"));
  // Looks at choice 0, "Bad", because that is the address with a scripted reply.
  const auto picture = [](EmojiSelectionView& page) {
    return ui::Inspector::findFirst<ui::ImageView>(*page.emojiButtons()[0]);
  };

  auto before = ratingPage();
  settle();
  EXPECT_EQ(picture(*before)->image(), nullptr);
  EXPECT_EQ(linesStartingWith("Failed to load image at http://127.0.0.1/emoji/Bad.png").size(), 1u);

  // The factory goes in ahead of start so that the client can be given the fake service.
  TalvikChatClient::setConfigServiceFactory([] { return std::make_shared<FakeConfigService>(); });
  TalvikChatClient::start("bot-key");
  settle();
  // A second page is built because the first one has already had its load fail.
  auto after = ratingPage();
  // Waits for the picture itself instead of a fixed settling time, and gives up after 10.0 so that
  // a picture that never comes fails the test.
  ASSERT_TRUE(
      platform::dispatch::MainLoop::shared().runUntil([&] { return picture(*after)->image() != nullptr; }, 10.0));
  // The size comes from the width and height written in the SVG reply.
  EXPECT_EQ(picture(*after)->image()->size(), (ui::Size{40, 30}));
}

TEST_F(FeedbackPageTest, ButtonsPageReportsTheChoiceInTheOrderMade) {
  auto page = buttonsPage();
  std::vector<std::vector<int>> reports;
  page->onSelection = [&](const std::vector<int>& indices) { reports.push_back(indices); };
  const auto& buttons = page->buttons();
  // Taps 2, 0, 3 build up {2}, {2, 0}, {2, 0, 3}: the list keeps the order of the taps, not that
  // of the buttons. Tapping 2 again takes it out and leaves the others in place, giving {0, 3}.
  for (int index : {2, 0, 3}) ASSERT_TRUE(ui::Simulator::tap(*buttons[static_cast<std::size_t>(index)]));
  ASSERT_TRUE(ui::Simulator::tap(*buttons[2]));

  EXPECT_EQ(reports, (std::vector<std::vector<int>>{{2}, {2, 0}, {2, 0, 3}, {0, 3}}));
  // White marks a released button and light gray a chosen one.
  EXPECT_EQ(buttons[2]->backgroundColor(), ui::Color::white());
  EXPECT_EQ(buttons[0]->backgroundColor(), ui::Color::lightGray());
}

TEST_F(FeedbackPageTest, ButtonsPageRefusesChoicesBeyondTheLimitUntilOneIsReleased) {
  auto page = buttonsPage();
  page->maxSelection = 1;
  std::vector<std::vector<int>> reports;
  page->onSelection = [&](const std::vector<int>& indices) { reports.push_back(indices); };
  const auto& buttons = page->buttons();
  // With a limit of 1, the first tap chooses 0 and the tap on 1 is refused without a report. The
  // third tap releases 0 and reports an empty list, and the fourth can then choose 1. Four taps
  // thus give three reports.
  for (std::size_t index : {0u, 1u, 0u, 1u}) ui::Simulator::tap(*buttons[index]);

  EXPECT_EQ(reports, (std::vector<std::vector<int>>{{0}, {}, {1}}));
  EXPECT_EQ(buttons[0]->backgroundColor(), ui::Color::white());
}

TEST_F(FeedbackPageTest, ConfiguringAgainReplacesTheButtonsAndEmptiesTheChoice) {
  auto page = buttonsPage();
  // The limit of 1 makes a leftover choice visible: if it still counted, the tap after the second
  // configure would be refused.
  page->maxSelection = 1;
  ui::Simulator::tap(*page->buttons()[1]);
  page->configure("What did you like?", {"Fast", "Kind"});

  EXPECT_TRUE(page->selectedIndices().empty());
  ASSERT_EQ(page->buttons().size(), 2u);
  // The view's children are counted as well as the list, since old buttons could leave the list
  // and still be on screen.
  EXPECT_EQ(page->flowLayoutView->subviews().size(), 2u);
  EXPECT_EQ(page->titleLabel->text(), "What did you like?");
  EXPECT_EQ(page->buttons()[1]->backgroundColor(), ui::Color::white());
  // The earlier choice no longer counts against the limit.
  std::vector<int> reported;
  page->onSelection = [&](const std::vector<int>& indices) { reported = indices; };
  ASSERT_TRUE(ui::Simulator::tap(*page->buttons()[0]));
  EXPECT_EQ(reported, std::vector<int>{0});
  EXPECT_EQ(page->titleAt(1), "Kind");
  // With two titles, 2 is the first index past the end. It and a negative index give no title.
  EXPECT_EQ(page->titleAt(2), std::nullopt);
  EXPECT_EQ(page->titleAt(-1), std::nullopt);
}

TEST_F(FeedbackPageTest, TextPageReportsTheWholeTextOnEveryChangeDownToEmpty) {
  auto page = std::make_shared<TextInputView>(TextInputData{"Anything else?"});
  root->view()->addSubview(page);
  std::vector<std::string> reports;
  page->onTextChanged = [&](const std::string& text) { reports.push_back(text); };
  // Typing "ok" arrives as one change, while the two deletions arrive one by one, so the reports
  // are "ok", "o" and "".
  ASSERT_TRUE(ui::Simulator::type(*page->textView, "ok"));
  ASSERT_TRUE(ui::Simulator::deleteBackward(*page->textView, 2));

  EXPECT_EQ(reports, (std::vector<std::string>{"ok", "o", ""}));
}

}  // namespace
}  // namespace talvik::testing
