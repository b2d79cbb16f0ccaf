#include <optional>
#include <utility>

#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/client/OutgoingQueue.hpp"
#include "Talvik/client/TalvikRuntime.hpp"
#include "tests/client/ChatPresenterTestSupport.hpp"

namespace talvik::testing {
namespace {

using test::ScriptedReply;
using Feedback = ui::NotificationFeedbackType;

// Texts, button presses and uploads of one user, against a backend that
// answers only when the test lets it.
class ChatPresenterOrderTest : public ChatPresenterTest {
protected:
  ChatPresenterOrderTest() {
    Session::bot().send(Bot{"Bot", std::nullopt, 10000, true});
    backend->setReply(endpoint("message"),
                      ScriptedReply::json(R"({"created": "2024-05-01T10:00:00.000Z", "id": "srv-1"})"));
    backend->setReply(endpoint("button/click"), ScriptedReply::status(200));
    acceptUploads();
    makePresenter();
    view->clear();
    backend->holdCompletions(true);
  }

  // What reached the backend, in order: "text <message>", "click", and an
  // upload's "create", "put" and "complete".
  std::vector<std::string> arrivals() const {
    std::vector<std::string> order;
    for (const auto& call : backend->calls()) {
      const auto url = call.request.url ? call.request.url->absoluteString() : "";
      if (url == endpoint("message")) order.push_back("text " + bodyOf(call)["message"].get<std::string>());
      if (url == endpoint("button/click")) order.push_back("click");
      if (url == endpoint("attachment/create")) order.push_back("create");
      if (url == storageURL) order.push_back("put");
      if (url == endpoint("attachment/uploads-complete")) order.push_back("complete");
    }
    return order;
  }

  // Answers the waiting requests one at a time, as they come.
  void answerEachInTurn() {
    while (backend->completeNext()) advance(0.1);
  }

  void pressButton() {
    presenter->didTapButton(ChatButton{.id = "b-1", .type = ButtonType::quickReply, .label = "Yes please"}, *carrier);
  }

  std::shared_ptr<ChatMessage> carrier = ChatMessage::make({.id = "m-1", .sender = ChatMessageSender::bot});
  const ChatPresenter::Data photo = ChatPresenter::Data(2048, 0x7f);
};

TEST_F(ChatPresenterOrderTest, TextsPressesAndUploadsReachTheBackendInTheOrderTheUserActed) {
  presenter->sendMessage("first");
  advance(0.1);
  presenter->sendMessage("second");
  advance(0.1);
  pressButton();
  advance(0.1);
  presenter->uploadFile(photo, "photo.png", FileFormat::png);
  advance(0.1);
  EXPECT_EQ(arrivals(), std::vector<std::string>{"text first"}) << "all wait for the first text's answer";

  answerEachInTurn();
  EXPECT_EQ(arrivals(), (std::vector<std::string>{"text first", "text second", "click", "create", "put", "complete"}));
  EXPECT_FALSE(shownAlert());
}

// The screen closed and opened again sends through the same line: what the
// user does on the new one waits for what the old one sent, also for what was
// still waiting behind an unanswered send when it closed.
TEST_F(ChatPresenterOrderTest, WhatAReopenedScreenSendsWaitsForWhatTheClosedScreenSent) {
  struct Case {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> arrivals;
  };
  const Case cases[] = {
      {"a text", [this] { presenter->sendMessage("third"); }, {"text third"}},
      {"a press", [this] { pressButton(); }, {"click"}},
      {"an upload",
       [this] { presenter->uploadFile(photo, "photo.png", FileFormat::png); },
       {"create", "put", "complete"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answerEachInTurn();
    const auto before = arrivals().size();
    const auto since = [this, before] {
      auto all = arrivals();
      return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    };
    presenter->sendMessage("first");
    advance(0.1);
    presenter->sendMessage("second");
    advance(0.1);
    ASSERT_EQ(since(), std::vector<std::string>{"text first"});

    presenter.reset();
    view = std::make_shared<RecordingChatView>();
    makePresenter();
    c.act();
    advance(0.1);
    EXPECT_EQ(since(), std::vector<std::string>{"text first"}) << "sent before the closed screen's first was answered";

    answerEachInTurn();
    auto expected = std::vector<std::string>{"text first", "text second"};
    expected.insert(expected.end(), c.arrivals.begin(), c.arrivals.end());
    EXPECT_EQ(since(), expected);
  }
  EXPECT_FALSE(shownAlert());
}

// A text goes in line a moment after it was typed. Typed just before the run
// ends, it is dropped with what waited there, and never reaches the chat of
// the run started next.
TEST_F(ChatPresenterOrderTest, ATextTypedJustBeforeTheRunEndsIsNotSentIntoTheNextRun) {
  struct Case {
    const char* name;
    bool behindAnUnansweredText;
  };
  const Case cases[] = {{"with nothing on its way", false}, {"behind an unanswered text", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makePresenter();
    const auto before = backend->calls().size();
    if (c.behindAnUnansweredText) {
      presenter->sendMessage("first");
      advance(0.1);
    }
    presenter->sendMessage("typed last");
    TalvikRuntime::shutdown();

    HTTPClient::setSession(backend);
    TalvikChatClient::setConfigServiceFactory([service = configService] { return service; });
    startClient();
    Session::setChatToken("next-run-token");
    answerEachInTurn();
    clock.advance(HTTPClient::requestTimeout + 1.0);
    answerEachInTurn();
    const auto calls = backend->calls();
    for (auto call = calls.begin() + static_cast<std::ptrdiff_t>(before); call != calls.end(); ++call) {
      const auto body = bodyOf(*call);
      EXPECT_FALSE(body.is_object() && body.value("message", "") == "typed last")
          << "sent after its run ended, with chat token "
          << call->request.value("talvik-chatbubble-token").value_or("none");
    }
  }
}

// Each keeps its own report of failure, and none holds up or drops what follows.
TEST_F(ChatPresenterOrderTest, AFailedSendPressOrUploadReportsItselfAndLetsTheNextGo) {
  backend->setReply(endpoint("message"), ScriptedReply::status(500));
  backend->setReply(endpoint("button/click"), ScriptedReply::status(500));
  backend->setReply(endpoint("attachment/create"), ScriptedReply::status(500));
  presenter->sendMessage("first");
  advance(0.1);
  pressButton();
  presenter->uploadFile(photo, "photo.png", FileFormat::png);
  advance(0.1);
  ASSERT_EQ(arrivals(), std::vector<std::string>{"text first"});

  backend->completeNext();
  advance(0.1);
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->title(), "Failed to send message");
  dismissAlert();
  ASSERT_EQ(arrivals(), (std::vector<std::string>{"text first", "click"}));

  backend->completeNext();
  advance(0.1);
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->title(), "Failed to select button");
  dismissAlert();
  ASSERT_EQ(arrivals(), (std::vector<std::string>{"text first", "click", "create"}));

  view->clear();
  presenter->sendMessage("second");
  advance(0.1);
  EXPECT_EQ(arrivals().size(), 3u) << "the text waits for the upload";
  backend->setReply(endpoint("message"), ScriptedReply::json(R"({"created": "2024-05-01T10:00:00.000Z", "id": "s2"})"));
  answerEachInTurn();
  EXPECT_EQ(arrivals(), (std::vector<std::string>{"text first", "click", "create", "text second"}));
  EXPECT_EQ(view->callsTo("scheduleDataSourceUpdate").size(), 1u) << "the failed upload redrew the list";
  EXPECT_EQ(ui::NotificationFeedbackGenerator::occurredNotifications(), std::vector<Feedback>{Feedback::error});
  EXPECT_FALSE(shownAlert());
}

// What was put in line behind a press goes once the press's outcome is
// settled, and once a refusal's alert is up: a host that waits behind it
// learns of the refusal in time.
TEST_F(ChatPresenterOrderTest, WhatFollowsAPressGoesOnceThePressIsSettled) {
  struct Case {
    const char* name;
    int status;
    PromiseState settled;
    bool alertShown;
  };
  const Case cases[] = {
      {"taken", 200, PromiseState::fulfilled, false},
      {"refused", 503, PromiseState::rejected, true},
  };
  for (const auto& [name, status, settled, alertShown] : cases) {
    SCOPED_TRACE(name);
    backend->setReply(endpoint("button/click"), ScriptedReply::status(status));
    const auto press = presenter->pressButton(ChatButton{.id = "b-1", .type = ButtonType::quickReply}, *carrier);
    std::optional<std::pair<PromiseState, bool>> seenByNext;
    presenter->outgoingQueue()->enqueue({.send = [&](const OutgoingQueue::Finished& finished) {
      seenByNext = {press.state(), shownAlert() != nullptr};
      finished();
    }});
    advance(0.1);
    ASSERT_FALSE(seenByNext) << "it waits for the press's answer";
    backend->completeNext();
    advance(0.1);
    ASSERT_TRUE(seenByNext);
    EXPECT_EQ(seenByNext->first, settled);
    EXPECT_EQ(seenByNext->second, alertShown);
    dismissAlert();
  }
}

// A request may go unanswered, or an upload's three requests each take most of
// their time: what follows waits the request timeout at most, counted from
// when the held one went out.
TEST_F(ChatPresenterOrderTest, WhatFollowsAnUnansweredSendGoesOnceTheRequestTimeoutIsOver) {
  struct Case {
    const char* name;
    std::function<void()> sendFirst;
    double firstAnsweredAfter;  // seconds; 0: never
  };
  const Case cases[] = {
      {"an unanswered text", [this] { presenter->sendMessage("first"); }, 0},
      {"an unanswered press", [this] { pressButton(); }, 0},
      {"an upload whose storage never answers", [this] { presenter->uploadFile(photo, "photo.png", FileFormat::png); },
       HTTPClient::requestTimeout - 10},
  };
  const auto count = [](const std::vector<std::string>& sent, const std::string& what) {
    return std::count(sent.begin(), sent.end(), what);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answerEachInTurn();
    const auto start = clock.now();
    c.sendFirst();
    presenter->sendMessage("next");
    advance(0.1);
    const auto nextsBefore = count(arrivals(), "text next");
    const auto aftersBefore = count(arrivals(), "text after");

    if (c.firstAnsweredAfter > 0) {
      clock.advance(c.firstAnsweredAfter - 0.1);
      ASSERT_TRUE(backend->completeNext());
      settle();
    }
    clock.advance(start + platform::dispatch::seconds(HTTPClient::requestTimeout - 0.1) - clock.now());
    settle();
    EXPECT_EQ(count(arrivals(), "text next"), nextsBefore) << "sent before the request timeout was over";
    advance(0.2);
    EXPECT_EQ(count(arrivals(), "text next"), nextsBefore + 1);

    // The held one's late answer lets nothing else go.
    presenter->sendMessage("after");
    advance(0.1);
    ASSERT_TRUE(backend->completeNext());
    advance(0.1);
    EXPECT_EQ(count(arrivals(), "text after"), aftersBefore) << "'after' waits for 'next'";
  }
}

// What waits in line belongs to the chat it was made in: once that chat has
// ended, it goes nowhere, and never into the next chat.
TEST_F(ChatPresenterOrderTest, APressOrUploadWaitingWhenItsChatEndsIsNotSentIntoTheNextChat) {
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"a press", [this] { pressButton(); }},
      {"an upload", [this] { presenter->uploadFile(photo, "photo.png", FileFormat::png); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session::setChatToken("chat-token");
    presenter->sendMessage("first");
    advance(0.1);
    c.act();
    advance(0.1);
    Session::submit(MessageOperation::clearChat());
    advance(0.1);
    Session::setChatToken("next-chat-token");
    answerEachInTurn();
    for (const auto& call : backend->calls()) {
      const auto url = call.request.url ? call.request.url->absoluteString() : "";
      EXPECT_FALSE(url != endpoint("message") && call.request.value("talvik-chatbubble-token") == "next-chat-token")
          << url << " went into the next chat";
    }
    EXPECT_FALSE(shownAlert());
  }
}

// An answer of an ended chat changes nothing of the next: a refused press,
// a failed or a finished upload, or a failed text of the chat that was
// restarted shows nothing on the screen that now shows the next one.
TEST_F(ChatPresenterOrderTest, AnAnswerOfAnEndedChatShowsNothingInTheNextChat) {
  struct Case {
    const char* name;
    std::function<void()> act;
    std::function<void()> refuse;
  };
  // A host waiting for the press still learns it was refused.
  const ChatButton yes{.id = "b-1", .type = ButtonType::quickReply, .label = "Yes please"};
  std::optional<Promise<>> pressed;
  const Case cases[] = {
      {"a refused press", [&] { pressed = presenter->pressButton(yes, *carrier); },
       [this] { backend->setReply(endpoint("button/click"), ScriptedReply::status(500)); }},
      {"a failed upload", [this] { presenter->uploadFile(photo, "photo.png", FileFormat::png); },
       [this] { backend->setReply(storageURL, ScriptedReply::status(403)); }},
      {"a finished upload", [this] { presenter->uploadFile(photo, "photo.png", FileFormat::png); }, [] {}},
      {"a failed text", [this] { presenter->sendMessage("lost"); },
       [this] { backend->setReply(endpoint("message"), ScriptedReply::status(500)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    advance(0.1);
    ASSERT_EQ(backend->pendingCount(), 1u);
    Session::submit(MessageOperation::clearChat());
    advance(0.1);
    c.refuse();
    view->clear();
    ui::NotificationFeedbackGenerator::resetRecord();
    answerEachInTurn();
    EXPECT_FALSE(shownAlert());
    if (pressed) {
      EXPECT_EQ(pressed->state(), PromiseState::rejected);
      pressed.reset();
    }
    EXPECT_TRUE(ui::NotificationFeedbackGenerator::occurredNotifications().empty());
    for (const char* call : {"refreshMessages", "scheduleDataSourceUpdate", "hideTypingIndicator"}) {
      EXPECT_TRUE(view->callsTo(call).empty()) << call;
    }
    dismissAlert();
    acceptUploads();
    backend->setReply(endpoint("button/click"), ScriptedReply::status(200));
    backend->setReply(endpoint("message"),
                      ScriptedReply::json(R"({"created": "2024-05-01T10:00:00.000Z", "id": "srv-1"})"));
  }
}

}  // namespace
}  // namespace talvik::testing
