#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <tuple>

#include "Talvik/api/PusherSocket.hpp"
#include "Talvik/api/SocketService.hpp"
#include "Talvik/ui/chat/ChatViewController.hpp"
#include "Talvik/ui/forms/FormFieldValue.hpp"
#include "Talvik/ui/forms/FormCell.hpp"
#include "Talvik/ui/navigation/ErrorViewController.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "platform/ui/text/TextField.hpp"
#include "tests/client/RunningChat.hpp"
#include "tests/support/Simulator.hpp"
#include "tests/ui/navigation/NavigationTestSupport.hpp"

namespace talvik::testing {
namespace {

// How the first chat ends. The backend restarts after each end, so the next
// chat's messages take the ended one's ids again.
enum class Ended { byTheUser, byDeletion, forgottenByTheBackend };
// How the next chat starts on the same screen.
enum class NextStart { startAgain, displayChat, restartChat, retryOnTheBanner, retryOnTheErrorScreen };

std::string caseName(Ended ended) {
  switch (ended) {
    case Ended::byTheUser: return "EndedByTheUser";
    case Ended::byDeletion: return "Deleted";
    case Ended::forgottenByTheBackend: return "ForgottenByTheBackend";
  }
  return "";
}

std::string caseName(NextStart next) {
  switch (next) {
    case NextStart::startAgain: return "StartAgain";
    case NextStart::displayChat: return "DisplayChat";
    case NextStart::restartChat: return "RestartChat";
    case NextStart::retryOnTheBanner: return "RetryOnTheBanner";
    case NextStart::retryOnTheErrorScreen: return "RetryOnTheErrorScreen";
  }
  return "";
}

void PrintTo(Ended ended, std::ostream* out) { *out << caseName(ended); }
void PrintTo(NextStart next, std::ostream* out) { *out << caseName(next); }

// The chat screen of a first chat and of the chat after it.
class ChatAfterChatTest : public BackendScreenTest {
protected:
  static bool stateIs(ChatConnectionState state) { return TalvikChatClient::connectionState() == state; }

  std::shared_ptr<ChatViewController> screen() const {
    auto chat = presentedChat();
    if (!chat || chat->viewControllers().empty()) return nullptr;
    return std::dynamic_pointer_cast<ChatViewController>(chat->viewControllers().front());
  }

  static std::vector<std::string> listedIds() {
    std::vector<std::string> ids;
    for (const auto& message : Session::shared()->messages()) ids.push_back(message->id());
    return ids;
  }

  static std::vector<std::string> listedTexts() {
    std::vector<std::string> texts;
    for (const auto& message : Session::shared()->messages()) texts.push_back(message->text.value_or(""));
    return texts;
  }

  static std::shared_ptr<ChatMessage> listed(const std::string& text) {
    for (const auto& message : Session::shared()->messages()) {
      if (message->text == text) return message;
    }
    return nullptr;
  }

  // What the backend holds of the chat connected last.
  std::vector<nlohmann::json> backendMessages() const {
    return backend.control("GET", "chats/current")["messages"].get<std::vector<nlohmann::json>>();
  }

  std::vector<std::string> backendIds() const {
    std::vector<std::string> ids;
    for (const auto& message : backendMessages()) ids.push_back(message["id"].get<std::string>());
    return ids;
  }

  std::vector<std::string> backendTexts() const {
    std::vector<std::string> texts;
    for (const auto& message : backendMessages()) texts.push_back(message["message"].get<std::string>());
    return texts;
  }

  // The chat shows every message the backend holds for it, and only those.
  bool showsTheBackendsChat() const {
    const auto ids = listedIds();
    return !ids.empty() && ids == backendIds();
  }

  void postForm(const nlohmann::json& fields = nlohmann::json::array({{{"slug", "name"}, {"label", "Name"}}})) const {
    backend.control("POST", "chats/current/messages",
                    nlohmann::json{{"text", "Tell us more"}, {"form", {{"fields", fields}}}});
  }

  // The form row's cell on screen, when it shows the listed message's form.
  std::shared_ptr<FormCell> formCell() const {
    auto chat = screen();
    auto message = listed("Tell us more");
    if (!chat || !message || !message->form) return nullptr;
    for (const auto& cell : chat->tableView()->visibleCells()) {
      auto form = std::dynamic_pointer_cast<FormCell>(cell);
      if (form && form->form == message->form) return form;
    }
    return nullptr;
  }

  std::shared_ptr<ui::TextField> nameField() const {
    auto cell = formCell();
    auto fields = cell ? ui::Inspector::findAll<ui::TextField>(*cell) : std::vector<std::shared_ptr<ui::TextField>>{};
    return fields.empty() ? nullptr : fields.front();
  }

  void send(const std::string& text) {
    screen()->composer()->setText(text);
    screen()->didPressSendMessage();
  }
};

class NextChatTest : public ChatAfterChatTest, public ::testing::WithParamInterface<std::tuple<Ended, NextStart>> {
protected:

  void end(Ended ended) {
    switch (ended) {
      case Ended::byTheUser:
        TalvikChatClient::endChat();
        ASSERT_TRUE(runUntil([this] { return !backend.requests("user_left").empty(); }));
        break;
      case Ended::byDeletion: {
        bool deleted = false;
        TalvikChatClient::shared()->deleteChat().whenFulfilled(platform::dispatch::Queue::main(),
                                                               [&deleted](const Void&) { deleted = true; });
        ASSERT_TRUE(runUntil([&deleted] { return deleted; }));
        break;
      }
      case Ended::forgottenByTheBackend:
        backend.stop();
        ASSERT_TRUE(runUntil([] { return stateIs(ChatConnectionState::disconnected); }, SocketService::reconnectDelay));
        break;
    }
    backend.restart();
    if (ended == Ended::forgottenByTheBackend) {
      ASSERT_TRUE(runUntil([] { return stateIs(ChatConnectionState::conversationEnded); },
                           PusherSocket::connectionTimeout + 10.0));
    }
  }

  // The next connect fails once, then the user retries.
  void failTheNextConnect() {
    backend.fail("connect", 503);
    TalvikChatClient::displayChat();
    ASSERT_TRUE(runUntil([] { return stateIs(ChatConnectionState::failed); }));
  }

  void startNext(NextStart next) {
    switch (next) {
      case NextStart::startAgain:
        TalvikChatClient::start("screens-bot");
        TalvikChatClient::displayChat();
        break;
      case NextStart::displayChat: TalvikChatClient::displayChat(); break;
      case NextStart::restartChat: TalvikChatClient::shared()->restartChat(); break;
      case NextStart::retryOnTheBanner: {
        failTheNextConnect();
        const auto& banner = screen()->connectionErrorView();
        ASSERT_TRUE(runUntil([&banner] { return banner->shouldBeVisible(); }));
        ASSERT_TRUE(ui::Simulator::tap(*banner->retryButton()));
        break;
      }
      case NextStart::retryOnTheErrorScreen: {
        failTheNextConnect();
        auto error = std::make_shared<ErrorViewController>([chat = runningChat()] { return chat.client(); });
        error->loadViewIfNeeded();
        error->retryButton()->sendActions(ui::ControlEvents::primaryActionTriggered);
        break;
      }
    }
    ASSERT_TRUE(runUntil([] { return stateIs(ChatConnectionState::connected); }));
  }
};

TEST_P(NextChatTest, ShowsOnlyItsOwnMessagesAndNothingTheEndedChatKeptByMessageId) {
  const auto [ended, next] = GetParam();
  startAndDisplay();
  const auto chat = screen();
  ASSERT_TRUE(chat);
  // The first chat: its greeting, a form the user starts to fill in and a delivered message.
  ASSERT_TRUE(runUntil([this] { return showsTheBackendsChat(); }));
  postForm();
  ASSERT_TRUE(runUntil([this] { return nameField() != nullptr; }));
  ASSERT_TRUE(ui::Simulator::type(*nameField(), "Kim"));
  const auto firstForm = listed("Tell us more");
  send("from the first chat");
  std::string deliveredId;
  ASSERT_TRUE(runUntil([&deliveredId] {
    auto delivered = listed("from the first chat");
    deliveredId = delivered ? delivered->id() : "";
    return deliveredId.starts_with("msg-");
  }));

  end(ended);
  // The ended chat keeps its screen: a send there fails, and the user goes on typing.
  send("sent after the end");
  ASSERT_TRUE(runUntil([] { return !ui::Inspector::alertsOnScreen().empty(); }));
  ASSERT_TRUE(ui::Simulator::tapAlertAction("OK"));
  ASSERT_TRUE(listed("sent after the end"));
  chat->composer()->setText("half a sentence");

  startNext(next);
  ASSERT_TRUE(runUntil([this] { return showsTheBackendsChat(); })) << ::testing::PrintToString(listedTexts());
  // The restarted backend numbers the next chat's form as it numbered the first one's.
  postForm();
  ASSERT_TRUE(runUntil([this] { return showsTheBackendsChat() && nameField() != nullptr; }));
  EXPECT_EQ(listed("Tell us more")->id(), firstForm->id());
  EXPECT_EQ(listedTexts(), backendTexts());
  EXPECT_EQ(nameField()->text(), "");
  EXPECT_NE(formCell()->formFields["name"], FormCell::FieldValue::text("Kim"));
  EXPECT_EQ(TalvikChatClient::shared()->mappedLocalId(deliveredId), std::nullopt);
  // What the user is still typing is theirs, not the chat's.
  EXPECT_EQ(chat->composer()->text(), "half a sentence");
  EXPECT_EQ(screen(), chat);
}

INSTANTIATE_TEST_SUITE_P(
    EveryEndAndNextStart, NextChatTest,
    ::testing::Combine(::testing::Values(Ended::byTheUser, Ended::byDeletion, Ended::forgottenByTheBackend),
                       ::testing::Values(NextStart::startAgain, NextStart::displayChat, NextStart::restartChat,
                                         NextStart::retryOnTheBanner, NextStart::retryOnTheErrorScreen)),
    [](const ::testing::TestParamInfo<std::tuple<Ended, NextStart>>& info) {
      return caseName(std::get<0>(info.param)) + "Then" + caseName(std::get<1>(info.param));
    });

// The backend holds one answer of the first chat while the user restarts it.
class HeldAnswerTest : public ChatAfterChatTest {
protected:
  // Long enough for a restart on a loaded machine; restartWhileHeld checks it was.
  static constexpr int holdMs = 2000;

  // The next request of `endpoint` waits, then gets `answer` (a status and a
  // body) or, without one, the backend's own.
  void hold(const std::string& endpoint, nlohmann::json answer = nlohmann::json::object()) const {
    answer["endpoint"] = endpoint;
    answer["delayMs"] = holdMs;
    backend.control("POST", "fail", answer);
  }

  // Whether the first request of `endpoint` came, and whether it was answered.
  bool arrived(const std::string& endpoint) const { return !backend.requests(endpoint).empty(); }
  bool answered(const std::string& endpoint) const {
    const auto requests = backend.requests(endpoint);
    return !requests.empty() && requests.front().contains("status");
  }

  // Restarts once the request of `endpoint` is held; returns when the next
  // chat shows its own messages and the held answer has had time to act.
  void restartWhileHeld(const std::string& endpoint) {
    ASSERT_TRUE(runUntil([&] { return arrived(endpoint); }));
    const auto firstToken = Session::chatToken();
    TalvikChatClient::shared()->restartChat();
    ASSERT_TRUE(runUntil([&] {
      return stateIs(ChatConnectionState::connected) && Session::chatToken() && Session::chatToken() != firstToken &&
             showsTheBackendsChat();
    }));
    ASSERT_FALSE(answered(endpoint)) << "answered before the next chat opened: hold it longer";
    ASSERT_TRUE(runUntil([&] { return answered(endpoint); }));
    runUntil([] { return false; }, 1.0);
  }
};

// How the first chat's form submission is held across the restart.
struct HeldSubmission {
  const char* name;
  const char* endpoint;
  nlohmann::json answer;
  bool withFile;
};

void PrintTo(const HeldSubmission& held, std::ostream* out) { *out << held.name; }

class HeldFormAnswerTest : public HeldAnswerTest, public ::testing::WithParamInterface<HeldSubmission> {};

TEST_P(HeldFormAnswerTest, LeavesNothingInTheNextChat) {
  const auto& held = GetParam();
  startAndDisplay();
  ASSERT_TRUE(runUntil([this] { return showsTheBackendsChat(); }));
  postForm(held.withFile ? nlohmann::json::array({{{"slug", "doc"}, {"type", "FILE"}, {"label", "Document"}}})
                         : nlohmann::json::array({{{"slug", "name"}, {"label", "Name"}}}));
  ASSERT_TRUE(runUntil([this] { return formCell() != nullptr; }));
  auto cell = formCell();
  if (held.withFile) {
    cell->formFields["doc"] = FormFieldValue::fileData({'n', 'o', 't', 'e', 's'}, "notes.txt");
  } else {
    cell->formFields["name"] = FormFieldValue::text("Kim");
  }
  hold(held.endpoint, held.answer);
  ASSERT_TRUE(ui::Simulator::tap(*cell->buttonSubmit));

  restartWhileHeld(held.endpoint);
  // Neither the bot's follow-up nor a failure of the ended chat's form.
  EXPECT_TRUE(backend.requests("trigger").empty());
  EXPECT_FALSE(listed("Thanks! I received your details."));
  EXPECT_TRUE(ui::Inspector::alertsOnScreen().empty());
  EXPECT_EQ(listedTexts(), backendTexts());
  // Answers whose uploads finished after the end are not posted at all.
  if (held.withFile) {
    EXPECT_TRUE(backend.requests("form/submit").empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    AcrossARestart, HeldFormAnswerTest,
    ::testing::Values(HeldSubmission{"Accepted", "form/submit", nlohmann::json::object(), false},
                      HeldSubmission{"Refused", "form/submit", nlohmann::json{{"status", 500}}, false},
                      HeldSubmission{"WithItsUploadOnItsWay", "attachment/create", nlohmann::json::object(), true}),
    [](const ::testing::TestParamInfo<HeldSubmission>& info) { return std::string(info.param.name); });

// The id the backend gives the next message it makes, after `ids`.
std::string idAfter(const std::vector<std::string>& ids) {
  int last = 0;
  for (const auto& id : ids) last = std::max(last, std::stoi(id.substr(std::string("msg-").size())));
  char next[16];
  std::snprintf(next, sizeof next, "msg-%08d", last + 1);
  return next;
}

TEST_F(HeldAnswerTest, AMessageDeliveredAfterTheRestartChangesNothingOfTheNextChat) {
  startAndDisplay();
  ASSERT_TRUE(runUntil([this] { return showsTheBackendsChat(); }));
  // The held answer names the next chat's first message, as a backend that
  // counts ids per chat would.
  const auto reusedId = idAfter(backendIds());
  const std::string sentCreated = "2001-01-01T00:00:00.000Z";
  hold("message", {{"status", 200}, {"body", {{"id", reusedId}, {"created", sentCreated}}}});
  send("from the first chat");

  restartWhileHeld("message");
  const auto ids = listedIds();
  ASSERT_NE(std::find(ids.begin(), ids.end(), reusedId), ids.end()) << "the next chat numbered its messages otherwise";
  for (const auto& message : Session::shared()->messages()) {
    EXPECT_NE(message->created(), sentCreated) << message->id();
  }
  EXPECT_EQ(TalvikChatClient::shared()->mappedLocalId(reusedId), std::nullopt);
  EXPECT_FALSE(listed("from the first chat"));
  EXPECT_TRUE(ui::Inspector::alertsOnScreen().empty());
}

}  // namespace
}  // namespace talvik::testing
