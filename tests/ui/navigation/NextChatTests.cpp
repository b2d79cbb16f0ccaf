#include <gtest/gtest.h>

#include <ostream>
#include <tuple>

#include "Talvik/api/PusherSocket.hpp"
#include "Talvik/api/SocketService.hpp"
#include "Talvik/ui/chat/ChatViewController.hpp"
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

class NextChatTest : public BackendScreenTest, public ::testing::WithParamInterface<std::tuple<Ended, NextStart>> {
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

  void postForm() const {
    const auto fields = nlohmann::json::array({{{"slug", "name"}, {"label", "Name"}}});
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

}  // namespace
}  // namespace talvik::testing
