#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "Talvik/api/ConfigService.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/core/Resolver.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/keychain/MemoryItemStore.hpp"
#include "platform/log/LogCapture.hpp"
#include "tests/support/DevBackend.hpp"

using namespace talvik;

namespace {

// A host that starts the client against the dev backend, shows the chat
// headless and records the connection states it observes.
class ChatFlowTest : public ::testing::Test {
protected:
  ChatFlowTest() : config(backend.port()) {
    TalvikChatClient::resetForTesting();
    Resolver::shared().resetForTesting();
    platform::SecureItemStore::setShared(std::make_shared<platform::MemoryItemStore>());
    stateSubscription = TalvikChatClient::connectionStatePublisher().sink([this](const ChatConnectionState& value) {
      std::lock_guard lock(mutex);
      states.push_back(value);
    });
  }
  ~ChatFlowTest() override {
    stateSubscription.cancel();
    TalvikChatClient::resetForTesting();
    platform::dispatch::MainLoop::shared().runUntilIdle();
    Resolver::shared().resetForTesting();
    ConfigService::resetForTesting();
    ThemeManager::shared()->resetForTesting();
    platform::SecureItemStore::setShared(nullptr);
  }

  bool runUntil(const std::function<bool()>& done) {
    return platform::dispatch::MainLoop::shared().runUntil(done, 15.0);
  }

  // start with a token callback that hands out dev-backend user tokens.
  void startAndConnect() {
    TalvikChatClient::start("integration-bot", [this](const std::string&, Promise<std::string> token) {
      tokenRequests++;
      token.fulfill(backend.control("POST", "jwt", nlohmann::json::object())["token"].get<std::string>());
    });
    TalvikChatClient::displayChat();
    ASSERT_TRUE(runUntil([] { return TalvikChatClient::connectionState() == ChatConnectionState::connected; }));
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (const auto& message : Session::shared()->messages()) result.push_back(message->text.value_or(""));
    return result;
  }

  std::vector<ChatConnectionState> observedStates() {
    std::lock_guard lock(mutex);
    return states;
  }

  bool logged(const std::string& start) const {
    for (const auto& line : log.messages()) {
      if (line.find(start) != std::string::npos) return true;
    }
    return false;
  }

  bool holdsText(const std::string& text) const {
    auto all = texts();
    return std::find(all.begin(), all.end(), text) != all.end();
  }

  test::DevBackend backend;
  test::BackendConfig config;
  platform::ConsoleCapture console;
  platform::log::LogCapture log;
  std::mutex mutex;
  std::vector<ChatConnectionState> states;
  platform::reactive::AnyCancellable stateSubscription;
  std::atomic<int> tokenRequests{0};
};

TEST_F(ChatFlowTest, ConnectsAuthenticatesSubscribesAndMergesTheLatestMessages) {
  startAndConnect();

  EXPECT_EQ(observedStates(), (std::vector<ChatConnectionState>{ChatConnectionState::none,
                                                                ChatConnectionState::disconnected,
                                                                ChatConnectionState::connecting,
                                                                ChatConnectionState::connected}));
  EXPECT_TRUE(Session::settingsLoaded().value());
  EXPECT_EQ(backend.requests("connect").size(), 1u);
  ASSERT_EQ(backend.requests("auth/chat").size(), 1u);
  EXPECT_EQ(TalvikChatClient::authState(), TalvikChatClient::AuthState::authenticated);
  EXPECT_EQ(tokenRequests.load(), 1);
  EXPECT_EQ(Session::languageCode(), "en");
  ASSERT_TRUE(Session::chatToken());

  // The private channel of the chat token is subscribed and "latest" asked.
  ASSERT_TRUE(runUntil([] { return TalvikChatClient::isSocketConnected(); }));
  ASSERT_TRUE(runUntil([&] { return !backend.requests("latest").empty(); }));
  auto realtime = backend.control("GET", "realtime");
  EXPECT_NE(realtime.dump().find("private-chatbubble-" + *Session::chatToken()), std::string::npos);

  // A message kept for "latest" only is merged by the next fetch.
  backend.control("POST", "chats/current/messages", nlohmann::json{{"text", "from latest"}, {"publish", false}});
  TalvikChatClient::shared()->fetchLatestMessages();
  ASSERT_TRUE(runUntil([&] { return holdsText("from latest"); }));
}

TEST_F(ChatFlowTest, ChannelMessagesArriveInOrderOnceEvenWhenLatestRepeatsThem) {
  startAndConnect();
  ASSERT_TRUE(runUntil([&] { return !backend.requests("auth/pusher").empty(); }));
  ASSERT_TRUE(runUntil([] {
    auto socket = TalvikChatClient::shared()->pusherSocket();
    return socket && !socket->channelCallbacks().empty();
  }));

  for (auto text : {"one", "two", "three"}) {
    backend.control("POST", "chats/current/messages", nlohmann::json{{"text", text}});
  }
  ASSERT_TRUE(runUntil([&] { return holdsText("three"); }));
  // The same messages through "latest" again.
  TalvikChatClient::shared()->fetchLatestMessages();
  ASSERT_TRUE(runUntil([&] { return logged("Skipped duplicate message: "); }));
  platform::dispatch::MainLoop::shared().runUntilIdle();

  // The bot's greeting may land at any point; the three sent ones come once, in order.
  auto all = texts();
  std::vector<std::string> sent;
  for (const auto& text : all) {
    if (text == "one" || text == "two" || text == "three") sent.push_back(text);
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"one", "two", "three"}));
  std::set<std::string> ids;
  for (const auto& message : Session::shared()->messages()) ids.insert(message->id());
  EXPECT_EQ(ids.size(), all.size());
}

TEST_F(ChatFlowTest, EndChatSendsUserLeftAndEmptiesTheListAndRestartOpensANewConversation) {
  startAndConnect();
  backend.control("POST", "chats/current/messages", nlohmann::json{{"text", "before the end"}});
  ASSERT_TRUE(runUntil([&] { return holdsText("before the end"); }));
  auto firstChat = Session::chatId();

  bool ended = false;
  TalvikChatClient::endChat().whenFulfilled(platform::dispatch::Queue::main(), [&](const Void&) { ended = true; });
  ASSERT_TRUE(runUntil([&] { return ended && !backend.requests("user_left").empty(); }));
  platform::dispatch::MainLoop::shared().runUntilIdle();
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::disconnected);
  EXPECT_TRUE(Session::shared()->messages().empty());
  EXPECT_FALSE(TalvikChatClient::shared()->pusherSocket());

  bool restarted = false;
  TalvikChatClient::shared()->restartChat().whenFulfilled(platform::dispatch::Queue::main(),
                                                           [&](const Void&) { restarted = true; });
  ASSERT_TRUE(runUntil([&] { return restarted; }));
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::connected);
  EXPECT_NE(Session::chatId(), firstChat);
  EXPECT_EQ(backend.requests("connect").size(), 2u);
  EXPECT_FALSE(holdsText("before the end"));
}

}  // namespace

namespace {

TEST_F(ChatFlowTest, TakeoverEventsMoveTheHandoverStateAndTheTimersFollow) {
  startAndConnect();
  ASSERT_TRUE(runUntil([] {
    auto socket = TalvikChatClient::shared()->pusherSocket();
    return socket && !socket->channelCallbacks().empty();
  }));
  struct Step {
    const char* state;
    HandoverState expected;
    bool polling;
  };
  for (auto step : {Step{"requested", HandoverState::requested, false}, Step{"started", HandoverState::started, true},
                    Step{"ended", HandoverState::ended, false}}) {
    SCOPED_TRACE(step.state);
    backend.control("POST", "chats/current/takeover", nlohmann::json{{"state", step.state}});
    ASSERT_TRUE(runUntil([&] { return Session::handoverState().value().state == step.expected; }));
    platform::dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(Session::timerStatus().handoverPoll, step.polling);
  }
  EXPECT_TRUE(Session::timerStatus().messageFetch);
}

TEST_F(ChatFlowTest, FailedUserAuthenticationFailsTheConnectAndARetryAuthenticatesAgain) {
  backend.fail("auth/chat", 401);
  TalvikChatClient::start("integration-bot", [this](const std::string&, Promise<std::string> token) {
    token.fulfill(backend.control("POST", "jwt", nlohmann::json::object())["token"].get<std::string>());
  });
  ASSERT_TRUE(runUntil([] { return Session::settingsLoaded().value(); }));
  auto client = TalvikChatClient::shared();
  bool rejected = false;
  client->connectChat().whenRejected(platform::dispatch::Queue::main(), [&](const Error&) { rejected = true; });
  ASSERT_TRUE(runUntil([&] { return rejected; }));
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::failed);
  EXPECT_EQ(TalvikChatClient::authState(), TalvikChatClient::AuthState::failed);

  bool connected = false;
  client->connectChat().whenFulfilled(platform::dispatch::Queue::main(), [&](const Void&) { connected = true; });
  ASSERT_TRUE(runUntil([&] { return connected; }));
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::connected);
  EXPECT_EQ(TalvikChatClient::authState(), TalvikChatClient::AuthState::authenticated);
  EXPECT_EQ(backend.requests("connect").size(), 1u);
  EXPECT_EQ(backend.requests("auth/chat").size(), 2u);
}

TEST_F(ChatFlowTest, ASecondConnectWhileWaitingForSettingsSettlesTheFirstToo) {
  TalvikChatClient::start("integration-bot");
  auto client = TalvikChatClient::shared();
  ASSERT_FALSE(Session::settingsLoaded().value());
  int settled = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    client->connectChat().whenFulfilled(platform::dispatch::Queue::main(), [&](const Void&) { settled++; });
  }
  ASSERT_TRUE(runUntil([&] { return settled == 2; }));
  EXPECT_EQ(backend.requests("connect").size(), 1u);
}

}  // namespace

namespace {

TEST_F(ChatFlowTest, ADroppedSocketReconnectsResubscribesAndRecoversMissedMessages) {
  startAndConnect();
  auto socketReady = [] {
    auto socket = TalvikChatClient::shared()->pusherSocket();
    return socket && !socket->channelCallbacks().empty() && TalvikChatClient::shared()->realtimeIsConnected() == true;
  };
  ASSERT_TRUE(runUntil(socketReady));
  backend.control("POST", "chats/current/messages", nlohmann::json{{"text", "before the drop"}});
  ASSERT_TRUE(runUntil([&] { return holdsText("before the drop"); }));
  auto subscriptions = backend.requests("auth/pusher").size();

  backend.control("POST", "chats/current/drop", nlohmann::json{{"how", "terminate"}});
  ASSERT_TRUE(runUntil([] { return TalvikChatClient::shared()->realtimeIsConnected() == false; }));
  // Written while the socket is down: only "latest" can bring it.
  backend.control("POST", "chats/current/messages", nlohmann::json{{"text", "missed"}});

  // The channel's watchdog notices the silent socket and forces a reconnect.
  ASSERT_TRUE(platform::dispatch::MainLoop::shared().runUntil(
      [&] { return backend.requests("auth/pusher").size() > subscriptions; }, PusherSocket::connectionTimeout + 10.0));
  ASSERT_TRUE(runUntil([&] { return holdsText("missed"); }));
  ASSERT_TRUE(runUntil(socketReady));
  backend.control("POST", "chats/current/messages", nlohmann::json{{"text", "after the drop"}});
  ASSERT_TRUE(runUntil([&] { return holdsText("after the drop"); }));
  platform::dispatch::MainLoop::shared().runUntilIdle();

  auto all = texts();
  for (auto text : {"before the drop", "missed", "after the drop"}) {
    EXPECT_EQ(std::count(all.begin(), all.end(), std::string(text)), 1) << text;
  }
  EXPECT_EQ(backend.requests("connect").size(), 1u);
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::connected);
}

}  // namespace
