/*
 * Exercises the client's static entry points from the start of a run to the end of a chat. No
 * client runs until a test starts one; the start itself registers the configuration and publishes
 * disconnected, and the settings arrive once the clock runs the queued work. Results are read back
 * from the session's shared subjects, which outlive a single client, while fakes supply the
 * settings, the key store and the presentation. Between start and end the tests cover host
 * settings, device tokens, notifications and incoming channel frames.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ClientTestSupport.hpp"
#include "Talvik/api/RealtimeFrame.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/client/HeadlessChatPresentation.hpp"
#include "Talvik/client/TalvikInputType.hpp"
#include "Talvik/core/KeychainService.hpp"
#include "Talvik/core/ResourceBundle.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "platform/system/Device.hpp"

using namespace talvik;
using namespace talvik::testing;

namespace {

using ClientStartTest = ClientTest;

TEST_F(ClientStartTest, StartLogsItsStepsInOrderAndPublishesDisconnected) {
  TalvikChatClient::start("bot-key");
  // Read before the clock runs, so the start has to publish this state itself and not through
  // queued work.
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::disconnected);
  // Depends on the machine that runs the test, so the expected line is built from it.
  auto locale = platform::Device::localeIdentifier();
  EXPECT_EQ(streamedLines(), (std::vector<std::string>{
                                 "Environment: development",
                                 "Pusher key: talvik-dev-key",
                                 "Ground: cloud",
                                 "💬 Initializing Talvik SDK [v0.1.0] (development)",
                                 "Log level: info",
                                 "Device locale: " + locale,
                             }));
  // The settings are answered in queued work, so the last breadcrumb below is logged only after
  // this.
  clock.runUntilIdle();
  EXPECT_EQ(console.lines(),
            (std::vector<std::string>{
                "Sentry not available - skipping updateScope", "Sentry not available - skipping addScopeTags",
                "Sentry not available - skipping addBreadcrumb",
                "Sentry not available - skipping addBreadcrumb",  // the settings arrived
            }));
}

// An installed tree that was moved looks for its resources where it used to
// be: the start fails at once and says where it looked and what to set.
TEST_F(ClientStartTest, StartWithoutAReadableConfigListFailsAtOnceNamingTheDirectory) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // of Config.plist; none: no file
    std::string said;                    // after "Config: <directory>/Config.plist "
  };
  const Case cases[] = {
      {"no list", std::nullopt, "does not exist"},
      {"not a property list", "not a list", "is not a property list"},
  };
  // The process id keeps test runs that go on at the same time out of each other's directory.
  const auto directory =
      std::filesystem::temp_directory_path() / ("talvik-moved-resources-" + std::to_string(::getpid()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(directory);
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the start reads it.
    if (c.content) std::ofstream(directory / "Config.plist") << *c.content;
    ResourceBundle::setDirectory(directory);
    // Without this, the failed state left by the first case would satisfy the check in the second.
    Session::connectionState().send(ChatConnectionState::none);
    {
      // The streamed lines are shared and guarded by this mutex; emptying them leaves the lines of
      // this case alone for the comparison.
      std::lock_guard lock(streamMutex);
      streamed.clear();
    }
    TalvikChatClient::start("bot-key");
    EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::failed);
    EXPECT_EQ(TalvikChatClient::shared(), nullptr);
    const auto file = (directory / "Config.plist").string();
    // The whole list is compared, so this must be the sole line: the start gives up before it logs
    // the environment or the version.
    EXPECT_EQ(streamedLines(), (std::vector<std::string>{
                                   "Config: " + file + " " + c.said +
                                       "; the library cannot start without it. Set "
                                       "TALVIK_RESOURCES_DIR=<prefix>/share/talvik (where the library is installed "
                                       "now) or call talvik::ResourceBundle::setDirectory.",
                               }));
    std::filesystem::remove_all(directory);
  }
}

TEST_F(ClientStartTest, StartRegistersIdentityOptionsAndClientBeforeTheSessionResolvesThem) {
  startClient();
  auto& resolver = Resolver::shared();
  // The registry is asked by type. The configurations are compared by value, the client by
  // pointer, so it has to be the very same instance.
  EXPECT_EQ(resolver.resolve<CoreSDKConfig>(), (CoreSDKConfig{"bot-key", "talvik-dev-key", "eu"}));
  EXPECT_EQ(resolver.resolve<TalvikSDKConfig::FormConfig>(), TalvikSDKConfig::FormConfig{});
  EXPECT_EQ(resolver.resolve<TalvikSDKConfig>(), TalvikSDKConfig{});
  EXPECT_EQ(resolver.resolve<std::shared_ptr<TalvikChatClient>>(), TalvikChatClient::shared());
  EXPECT_EQ(Session::shared()->talvikSDKConfig().botKey, "bot-key");
}

TEST_F(ClientStartTest, SettingsLoadStoresTheAnswerAndRunsOnlyOnce) {
  startClient();
  EXPECT_TRUE(TalvikChatClient::isStarted());
  EXPECT_TRUE(Session::settingsLoaded().value());
  EXPECT_EQ(Session::botId(), "42");
  ASSERT_EQ(Session::languages().size(), 1u);
  EXPECT_EQ(Session::languages()[0].code, "en");

  // Serves as a marker: a second real load would turn the flag on again.
  Session::isStarted().send(false);
  bool fulfilled = false;
  TalvikChatClient::shared()->loadSettings().whenFulfilled([&](const Void&) { fulfilled = true; });
  clock.runUntilIdle();
  EXPECT_TRUE(fulfilled);
  // The one fetch came from the start. Once the settings are loaded, a further call fulfils its
  // promise without asking the service.
  EXPECT_EQ(configService->fetches, 1);
  EXPECT_FALSE(TalvikChatClient::isStarted());  // untouched by the second call
}

TEST_F(ClientStartTest, SettingsFailureLogsAndFailsTheConnection) {
  // Has to be in place before the start, since the start already asks for the settings.
  configService->answer = Promise<ConfigFetchResult>::rejected(TalvikSDKError::httpError(404));
  startClient();
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::failed);
  EXPECT_FALSE(Session::settingsLoaded().value());
  EXPECT_TRUE(logged("Failed to load config, error: httpError(statusCode: 404)"));

  configService->answer = Promise<ConfigFetchResult>::fulfilled(ConfigFetchResult{{}, "7"});
  // The failure left settingsLoaded false, so this call asks the service again, unlike one made
  // after a successful load.
  TalvikChatClient::shared()->loadSettings();
  clock.runUntilIdle();
  EXPECT_TRUE(Session::settingsLoaded().value());
  EXPECT_EQ(Session::botId(), "7");
}

TEST_F(ClientStartTest, SecondStartReplacesTheClientAndKeepsTheSessionSubjects) {
  startClient();
  // Holding the first client keeps its address in use, so the pointer comparison below cannot
  // match a new client by accident.
  auto first = TalvikChatClient::shared();
  std::vector<ChatConnectionState> states;
  // Subscribed before the second start: if that start replaced the subject, its disconnected would
  // never reach this list.
  auto subscription = TalvikChatClient::connectionStatePublisher().sink(
      [&](const ChatConnectionState& state) { states.push_back(state); });
  // Sets the second start's disconnected apart from the one the subscription delivers first.
  Session::connectionState().send(ChatConnectionState::failed);
  TalvikChatClient::start("other-bot");
  clock.runUntilIdle();
  EXPECT_NE(TalvikChatClient::shared(), first);
  EXPECT_EQ(TalvikChatClient::shared()->coreConfig().botKey, "other-bot");
  EXPECT_EQ(states, (std::vector<ChatConnectionState>{ChatConnectionState::disconnected, ChatConnectionState::failed,
                                                      ChatConnectionState::disconnected}));
  // The session reaches the client of the latest start.
  EXPECT_EQ(Session::shared()->talvikChatClient(), TalvikChatClient::shared());
}

TEST_F(ClientStartTest, ConnectedFlagNeedsBothStartAndSocketAndItsPublisherFollowsEverySend) {
  startClient();
  std::vector<bool> published;
  auto subscription = TalvikChatClient::isConnectedPublisher().sink([&](const bool& on) { published.push_back(on); });
  Session::connectedToPusher().send(true);
  EXPECT_TRUE(TalvikChatClient::isConnected());
  Session::isStarted().send(false);
  EXPECT_TRUE(TalvikChatClient::isSocketConnected());
  EXPECT_FALSE(TalvikChatClient::isConnected());
  // The same value sent again still publishes. The list reads false on subscribing, true from the
  // socket, false from the flag, and false once more from this repeat.
  Session::isStarted().send(false);
  EXPECT_EQ(published, (std::vector<bool>{false, true, false, false}));
}

TEST_F(ClientStartTest, DeviceTokenBytesBecomeLowerCaseHexPairs) {
  startClient();
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string text;
  };
  std::string sixtyFour;
  // 32 bytes of 0xab give 64 characters, "ab" repeated 32 times.
  for (int i = 0; i < 32; ++i) sixtyFour += "ab";
  // An empty token gives empty text, and small bytes keep their leading zero, as in 0x0f to "0f".
  for (const auto& testCase : std::vector<Case>{{{}, ""},
                                                {{0x00, 0x0f, 0x10, 0xff}, "000f10ff"},
                                                {{0xde, 0xad, 0xbe, 0xef}, "deadbeef"},
                                                {std::vector<std::uint8_t>(32, 0xab), sixtyFour}}) {
    TalvikChatClient::setAPNSDeviceToken(testCase.bytes);
    EXPECT_EQ(Session::apnsDeviceToken().value(), testCase.text);
  }
}

TEST_F(ClientStartTest, DisplayAndCloseGoThroughThePresentation) {
  startClient();
  auto presentation = std::make_shared<HeadlessChatPresentation>();
  TalvikChatClient::setChatPresentation(presentation);
  // No chat is displayed yet, so this close must not reach the presentation; the requests below
  // begin with presentNative.
  TalvikChatClient::closeChat();
  TalvikChatClient::displayChat("de", std::nullopt);
  TalvikChatClient::closeChat();
  clock.runUntilIdle();
  using Request = HeadlessChatPresentation::Request;
  EXPECT_EQ(presentation->requests(), (std::vector<Request>{Request::presentNative, Request::close}));
  EXPECT_EQ(Session::languageCode(), "de");
}

// A slot created empty on first use and returned by reference, so a test can fill it and the
// factory lambda, which captures nothing, can read it when called. It lasts until the process
// ends, so the test that fills it also empties it.
std::shared_ptr<HeadlessChatPresentation>& registeredPresentation() {
  static std::shared_ptr<HeadlessChatPresentation> presentation;
  return presentation;
}

TEST_F(ClientStartTest, ARegisteredDefaultPresentationServesUntilAnotherIsSet) {
  // Nothing is registered yet, so this is the built-in default.
  EXPECT_TRUE(std::dynamic_pointer_cast<HeadlessChatPresentation>(TalvikChatClient::chatPresentation()));

  registeredPresentation() = std::make_shared<HeadlessChatPresentation>();
  TalvikChatClient::setDefaultChatPresentationFactory(
      [](const ChatContext&) -> std::shared_ptr<ChatPresentation> { return registeredPresentation(); });
  // Null means that the host has no presentation of its own, and the next read falls back to the
  // registered factory.
  TalvikChatClient::setChatPresentation(nullptr);
  EXPECT_EQ(TalvikChatClient::chatPresentation(), registeredPresentation());

  auto own = std::make_shared<HeadlessChatPresentation>();
  TalvikChatClient::setChatPresentation(own);
  EXPECT_EQ(TalvikChatClient::chatPresentation(), own);
  TalvikChatClient::setChatPresentation(nullptr);
  // The same object as before, because the factory hands out the one in the slot instead of making
  // a new one.
  EXPECT_EQ(TalvikChatClient::chatPresentation(), registeredPresentation());

  // Undone in full, since the factory is set through a static call and would go on serving the
  // tests that follow.
  TalvikChatClient::setDefaultChatPresentationFactory(nullptr);
  TalvikChatClient::setChatPresentation(nullptr);
  registeredPresentation() = nullptr;
}

TEST_F(ClientStartTest, ContextAndTokenAndNotificationHelpers) {
  startClient();
  TalvikChatClient::setNewContext({{"plan", "gold"}});
  EXPECT_EQ(TalvikChatClient::newContext(), (std::map<std::string, std::string>{{"plan", "gold"}}));
  TalvikChatClient::clearNewContext();
  EXPECT_EQ(TalvikChatClient::newContext(), std::nullopt);

  EXPECT_TRUE(TalvikChatClient::saveAuthToken("jwt"));
  EXPECT_EQ(store->read(KeychainService::authTokenKey), "jwt");

  using Payload = TalvikChatClient::Payload;
  // The value must be the exact text "TALVIK". Another case, a number or a missing key gives false
  // and does not throw, so a host may pass in payloads that come from elsewhere.
  EXPECT_TRUE(TalvikChatClient::isTalvikNotification(Payload{{"notification_source", "TALVIK"}}));
  EXPECT_FALSE(TalvikChatClient::isTalvikNotification(Payload{{"notification_source", "talvik"}}));
  EXPECT_FALSE(TalvikChatClient::isTalvikNotification(Payload{{"notification_source", 1}}));
  EXPECT_FALSE(TalvikChatClient::isTalvikNotification(Payload::object()));
}

TEST_F(ClientStartTest, EndChatEmptiesTheListAndResetsWithoutLettingQueuedMessagesThrough) {
  startClient();
  Session::setLanguageCode("fi");
  TalvikChatClient::setPendingTrigger("dialogue", true, false);
  Session::submit(MessageOperation::add(message("a", 1)));
  // The first message is shown when the chat ends while this one still waits; neither may be in
  // the list afterwards.
  Session::submit(MessageOperation::add(message("queued", 2)));
  clock.runUntilIdle();
  bool ended = false;
  TalvikChatClient::shared()->endChat(false).whenFulfilled([&](const Void&) { ended = true; });
  // Gives the end 0.05 s in all on the test clock, within which its promise must be fulfilled.
  for (int step = 0; step < 5; ++step) clock.advance(0.01);
  EXPECT_TRUE(ended);
  // Goes further than Session::reset, which leaves the messages already shown in the list.
  EXPECT_TRUE(Session::shared()->messages().empty());
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::disconnected);
  EXPECT_FALSE(Session::settingsLoaded().value());
  EXPECT_EQ(TalvikChatClient::pendingTriggerDialogueId(), std::nullopt);
  // The language outlasts the chat, while the pending trigger set above ends with it.
  EXPECT_EQ(Session::languageCode(), "fi");
}

// A reader that takes each connection state as it is sent and asks then
// whether a conversation is open, as the chat screen's banners do, never sees
// an ended chat as an open one whose connection dropped.
TEST_F(ClientStartTest, EndingAChatNeverPublishesDisconnectedWhileTheConversationStillCounts) {
  startClient();
  Session::hasConnection().send(true);
  Session::connectionState().send(ChatConnectionState::connected);
  clock.runUntilIdle();
  std::vector<std::pair<ChatConnectionState, bool>> seen;
  // dropFirst skips the connected state delivered on subscribing. The flag is read inside the
  // callback, at the moment of the send; read afterwards it would be false in either order.
  auto reader = Session::connectionState().publisher().dropFirst().sink(
      [&](const ChatConnectionState& state) { seen.emplace_back(state, Session::hasConnection().value()); });

  TalvikChatClient::shared()->endChat(false);
  clock.runUntilIdle();
  reader.cancel();
  // Needs hasConnection to turn false before disconnected is sent. The other order would record
  // {disconnected, true}.
  EXPECT_EQ(seen, (std::vector<std::pair<ChatConnectionState, bool>>{{ChatConnectionState::disconnected, false}}));
}

// A channel frame read once reaches the session through the model's decoding,
// whether the service sent its data as JSON text or as an object.
TEST_F(ClientStartTest, ChannelFramesReachTheSessionWhetherTheirDataIsTextOrAnObject) {
  startClient();
  auto client = TalvikChatClient::shared();
  const auto body = [](const std::string& id) {
    return R"({"id":")" + id +
           R"(","bot_id":7,"message":"Hi","chat_source":"mobile","chat_language_code":"en",)"
           R"("created":"2024-03-05T14:07:09.123Z"})";
  };
  // Wraps JSON as a JSON string, so {"id":"a"} becomes "{\"id\":\"a\"}". Escaping the quotes is
  // enough because the bodies here hold no backslashes or control characters.
  const auto asText = [](std::string json) {
    std::string quoted = "\"";
    for (char c : json) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    return quoted + "\"";
  };
  // The data goes in as it stands, so the caller decides whether the frame carries text or an
  // object.
  const auto frame = [](const std::string& event, const std::string& data) {
    return R"({"event":")" + event + R"(","channel":"private-chatbubble-t","data":)" + data + "}";
  };
  struct Case {
    std::string frame;
    std::vector<std::string> held;
    std::string line;  // streamed to the log
  };
  // The text and the object form must give the same result. A list is refused even though its one
  // message is valid on its own, and an event of another name adds nothing even with a valid body.
  const Case cases[] = {
      {frame("message", asText(body("text-1"))), {"text-1"}, "Message event handled with data "},
      {frame("message", body("object-1")), {"object-1"}, "Message event handled with data "},
      {frame("message", asText(R"({"id":"no-dates","bot_id":7})")), {}, "Failed to decode chat message"},
      {frame("message", asText("[" + body("listed") + "]")), {}, "Failed to decode chat message"},
      {frame("typing", asText(body("typed"))), {}, "Unhandled event: typing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    // Empties the list, or the message of the case before would still be held; the clock then has
    // to move for the replacement to take effect.
    Session::submit(MessageOperation::replace({}));
    clock.advance(0.1);
    {
      std::lock_guard lock(streamMutex);
      streamed.clear();
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.frame.data());
    // The span refers to the text of the case without owning it, which works because the cases
    // outlive the loop.
    auto read = RealtimeFrame::read(std::span<const std::uint8_t>(bytes, c.frame.size()));
    // ASSERT, not EXPECT, because the lines below dereference all three.
    ASSERT_TRUE(read && read->event() && read->channel());
    // Called directly with the parts of the frame, so the test needs no open channel.
    client->handleChannelEvent({*read->event(), read->channelData(), *read->channel()});
    clock.advance(0.1);
    EXPECT_EQ(ids(Session::shared()->messages()), c.held);
    auto lines = streamedLines();
    // Compares the beginning of the line, since the logged text goes on after it, for one with the
    // data received.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line.rfind(c.line, 0) == 0; }));
  }
}

TEST_F(ClientStartTest, HostThemeBecomesTheCurrentThemeEvenWhenEmpty) {
  startClient();
  TalvikChatClient::setCustomTheme(TalvikChatClient::ThemeColorArguments{});
  auto theme = ThemeManager::shared()->currentTheme();
  ASSERT_TRUE(theme);
  EXPECT_EQ(theme, ThemeManager::shared()->userDefinedTheme());
  // A colour the host left out stays empty in its theme and is not filled in from a default.
  EXPECT_EQ(theme->background(), std::nullopt);
}

// Runs without the fixture, so it clears the callback and shuts the runtime down itself.
TEST(ClientConfigurationTest, InputTypesAndTheSharedTokenCallbackSlot) {
  // Matches the raw value and not the enumerator's name: phone is written "tel", so "phone" finds
  // nothing, and neither does "Email" with its capital.
  EXPECT_EQ(makeTalvikInputType("tel"), TalvikInputType::phone);
  EXPECT_EQ(makeTalvikInputType("phone"), std::nullopt);
  EXPECT_EQ(makeTalvikInputType("Email"), std::nullopt);
  for (auto type : {TalvikInputType::email, TalvikInputType::phone, TalvikInputType::text, TalvikInputType::number}) {
    EXPECT_EQ(makeTalvikInputType(rawValue(type)), type);
  }

  int calls = 0;
  // The callback refers to the local counter, so it must be cleared before this test returns.
  TalvikSDKConfig::setGetAuthToken([&](const std::string&, Promise<std::string>) { ++calls; });
  auto seenElsewhere = TalvikChatClient::authTokenCallback();
  ASSERT_TRUE(seenElsewhere);
  // Read through the client although it was set through the configuration: both use one slot. The
  // callback ignores the promise, so it stays unsettled.
  seenElsewhere("chat", Promise<std::string>());
  EXPECT_EQ(calls, 1);
  TalvikSDKConfig::setGetAuthToken(nullptr);
  TalvikRuntime::shutdown();
}

}  // namespace
