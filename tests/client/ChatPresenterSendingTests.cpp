#include "tests/client/ChatPresenterTestSupport.hpp"

namespace talvik::testing {
namespace {

using test::ScriptedReply;

constexpr const char* sentAnswer = R"({"created": "2024-05-01T10:00:00.000Z", "id": "srv-1"})";

class ChatPresenterSendingTest : public ChatPresenterTest {
protected:
  ChatPresenterSendingTest() {
    // A long typing time keeps the message-list binding quiet during these tests.
    Session::bot().send(Bot{"Bot", std::nullopt, 10000, true});
    backend->setReply(endpoint("message"), ScriptedReply::json(sentAnswer));
    makePresenter();
    view->clear();
  }

  std::shared_ptr<ChatMessage> onlyMessage() {
    auto messages = Session::shared()->messages();
    EXPECT_EQ(messages.size(), 1u);
    return messages.empty() ? nullptr : messages.front();
  }
};

TEST_F(ChatPresenterSendingTest, TheTrimmedTextIsEchoedAtOnceAndSentFiftyMillisecondsLater) {
  view->input->setText("  hello\n");
  presenter->sendMessage(view->input->text());

  EXPECT_EQ(view->input->text(), "") << "the composer is cleared at once";
  EXPECT_EQ(view->callsTo("showTypingIndicator"), std::vector<std::string>{"showTypingIndicator(true)"});
  settle();
  auto echo = onlyMessage();
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->text, "hello");
  EXPECT_TRUE(echo->isFromUser);

  advance(0.04);
  EXPECT_TRUE(requestsTo("message").empty());
  advance(0.01);
  auto sent = requestsTo("message");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(bodyOf(sent[0]), (nlohmann::json{{"message", "hello"}}));
}

TEST_F(ChatPresenterSendingTest, BlankTextIsNeitherEchoedNorSent) {
  for (std::string text : {"", "   ", " \n\t\r\n ", "\u00a0\u2028\u3000"}) {
    view->input->setText(text);
    presenter->sendMessage(text);
    advance(0.1);
    EXPECT_EQ(view->input->text(), text) << "the composer keeps its text";
  }
  EXPECT_TRUE(Session::shared()->messages().empty());
  EXPECT_TRUE(backend->calls().empty());
  EXPECT_TRUE(view->calls().empty());
}

TEST_F(ChatPresenterSendingTest, TheEchoTakesTheServerIdAndTimeAndTheIdIsMapped) {
  presenter->sendMessage("hello");
  settle();
  auto localId = onlyMessage()->id();
  advance(0.2);

  auto echo = onlyMessage();
  EXPECT_EQ(echo->id(), "srv-1");
  EXPECT_EQ(echo->persistentLocalId, localId);
  EXPECT_EQ(echo->created(), "2024-05-01T10:00:00.000Z");
  EXPECT_EQ(TalvikChatClient::shared()->mappedLocalId("srv-1"), localId);
  EXPECT_TRUE(streamedLine("Updated local message ID from " + localId + " to srv-1"));
  EXPECT_FALSE(shownAlert());
}

// A presenter works on the session its maker hands it, not on the running one.
TEST_F(ChatPresenterSendingTest, TheEchoAndItsServerIdLandInTheHandedSession) {
  auto handed = std::make_shared<Session>(SessionState::make());
  presenter = ChatPresenter::make(view, std::make_shared<AttachmentService>(), handed);
  presenter->sendMessage("hello");
  advance(0.2);

  EXPECT_TRUE(Session::shared()->messages().empty());
  auto messages = handed->messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages.front()->id(), "srv-1");
  EXPECT_EQ(messages.front()->created(), "2024-05-01T10:00:00.000Z");
}

// The session applies the id change behind the operations before it; the
// server's time must not wait for that.
TEST_F(ChatPresenterSendingTest, TheServerTimeReachesTheEchoBeforeItsIdChanges) {
  backend->holdCompletions(true);
  presenter->sendMessage("hello");
  advance(0.1);
  auto localId = onlyMessage()->id();
  ASSERT_EQ(backend->pendingCount(), 1u);

  // An operation in flight keeps the id change waiting for its pause.
  Session::submit(MessageOperation::remove("no-such-message"));
  settle();
  backend->completeNext();
  settle();
  EXPECT_EQ(onlyMessage()->id(), localId) << "the id change is still queued";
  EXPECT_EQ(onlyMessage()->created(), "2024-05-01T10:00:00.000Z");

  advance(0.05);
  EXPECT_EQ(onlyMessage()->id(), "srv-1");
  EXPECT_EQ(onlyMessage()->created(), "2024-05-01T10:00:00.000Z");
}

TEST_F(ChatPresenterSendingTest, AFailedSendAlertsAndHidesTheTypingIndicatorButKeepsTheEcho) {
  backend->setReply(endpoint("message"), ScriptedReply::status(500));
  presenter->sendMessage("hello");
  settle();
  auto localId = onlyMessage()->id();
  advance(0.1);

  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Failed to send message");
  EXPECT_EQ(alert->message(), "The message could not be delivered.");
  EXPECT_EQ(alert->preferredStyle(), ui::AlertControllerStyle::alert);
  ASSERT_EQ(alert->actions().size(), 1u);
  EXPECT_EQ(alert->actions()[0]->title(), "OK");
  EXPECT_EQ(alert->actions()[0]->style(), ui::AlertActionStyle::default_);
  EXPECT_TRUE(alert->textFields().empty());
  EXPECT_EQ(view->callsTo("hideTypingIndicator"), std::vector<std::string>{"hideTypingIndicator()"});
  EXPECT_EQ(onlyMessage()->id(), localId);
  EXPECT_FALSE(TalvikChatClient::shared()->mappedLocalId(localId));
}

// Two requests in flight may reach the backend in either order, so a text
// leaves only once the one before it was answered or failed.
TEST_F(ChatPresenterSendingTest, ATextTypedWhileTheOneBeforeIsUnansweredWaitsForThatAnswer) {
  backend->holdCompletions(true);
  for (const int firstStatus : {200, 500}) {
    SCOPED_TRACE(firstStatus);
    const auto before = requestsTo("message").size();
    presenter->sendMessage("first");
    advance(0.1);
    presenter->sendMessage("second");
    advance(0.5);
    ASSERT_EQ(requestsTo("message").size(), before + 1) << "the second text waits";

    backend->setReply(endpoint("message"), firstStatus == 200 ? ScriptedReply::json(sentAnswer)
                                                               : ScriptedReply::status(firstStatus));
    backend->completeNext();
    advance(0.1);
    auto sent = requestsTo("message");
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_EQ(bodyOf(sent[before])["message"], "first");
    EXPECT_EQ(bodyOf(sent[before + 1])["message"], "second");
    backend->setReply(endpoint("message"), ScriptedReply::json(sentAnswer));
    backend->completeAll();
    advance(0.1);
    dismissAlert();
  }
}

// A text held behind an unanswered one belongs to its chat: ended, the chat
// takes it along, and the next chat never gets it.
TEST_F(ChatPresenterSendingTest, ATextWaitingWhenItsChatEndsIsNotSentIntoTheNextChat) {
  backend->holdCompletions(true);
  presenter->sendMessage("first");
  advance(0.1);
  presenter->sendMessage("second");
  advance(0.1);
  Session::submit(MessageOperation::clearChat());
  advance(0.1);
  backend->completeAll();
  advance(0.2);
  backend->completeAll();
  advance(0.1);
  auto sent = requestsTo("message");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(bodyOf(sent[0])["message"], "first");
}

// An unanswered text belongs to its chat: once that chat has ended, the next
// chat's texts do not wait for its answer, and its failure shows nothing there.
TEST_F(ChatPresenterSendingTest, AnUnansweredTextOfAnEndedChatHoldsUpNothingOfTheNextChat) {
  backend->holdCompletions(true);
  presenter->sendMessage("old chat");
  advance(0.1);
  Session::submit(MessageOperation::clearChat());
  advance(0.1);
  presenter->sendMessage("next chat");
  advance(0.1);
  auto sent = requestsTo("message");
  ASSERT_EQ(sent.size(), 2u) << "the next chat's text went out";
  EXPECT_EQ(bodyOf(sent[1])["message"], "next chat");

  backend->setReply(endpoint("message"), ScriptedReply::status(500));
  backend->completeNext();
  advance(0.1);
  EXPECT_FALSE(shownAlert()) << "the ended chat's failure showed in the next chat";
  backend->setReply(endpoint("message"), ScriptedReply::json(sentAnswer));
  backend->completeAll();
  advance(0.1);
}

// Typed just after the chat was cleared, the echo lands in the next chat
// (it is queued behind the clear), so the text goes there too rather than
// leaving an echo that is never sent.
TEST_F(ChatPresenterSendingTest, ATextTypedAsItsChatIsClearedGoesWithItsEchoIntoTheNextChat) {
  Session::submit(MessageOperation::clearChat());
  presenter->sendMessage("late");
  advance(0.2);
  auto sent = requestsTo("message");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(bodyOf(sent[0])["message"], "late");
  EXPECT_EQ(onlyMessage()->id(), "srv-1");
}

TEST_F(ChatPresenterSendingTest, AMessageSentJustBeforeTheScreenClosesStillGoesOutAndGetsItsId) {
  presenter->sendMessage("bye");
  presenter.reset();
  view.reset();
  advance(0.2);

  EXPECT_EQ(requestsTo("message").size(), 1u);
  EXPECT_EQ(onlyMessage()->id(), "srv-1");
  EXPECT_TRUE(streamedLine("ChatPresenter: deinit"));
}

TEST_F(ChatPresenterSendingTest, AFailedSendAfterTheScreenClosedShowsNothing) {
  backend->setReply(endpoint("message"), ScriptedReply::status(500));
  presenter->sendMessage("bye");
  presenter.reset();
  view.reset();
  advance(0.2);

  EXPECT_EQ(requestsTo("message").size(), 1u);
  EXPECT_FALSE(shownAlert());
}

}  // namespace
}  // namespace talvik::testing
