/*
 * Runs PusherSocket end to end against a development backend: connecting, signing, subscribing,
 * losing the connection and getting it back. The fixture obtains a chat, builds the socket without
 * opening it and subscribes to the chat's channel whenever a connection is established; the tests
 * open it with forceReconnect(). Channel events collect in one list, which the wait helpers
 * search, while the backend's control calls provoke faults and report the sockets and frames it
 * saw. Network traffic takes real time and is waited for, but back-off and watchdog delays pass
 * only when a test advances the virtual clock, so a timer must be known to be set before the clock
 * moves.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <map>

#include "Talvik/api/PusherSocket.hpp"
#include "platform/dispatch/Clock.hpp"
#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/core/Config.hpp"
#include "tests/api/ApiTestSupport.hpp"
#include "tests/api/realtime/RealtimeSupport.hpp"

namespace talvik::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Counting this console line is how the tests tell whether the watchdog fired, so it has to match
// the logged text exactly.
const char* const timeoutLine = "Connection timeout after 15 seconds. Forcing reconnect.";

// Against the dev backend over real sockets, signed through the real
// "auth/pusher" call; the virtual clock stands in for the delays of the
// back-off and the watchdog.
class PusherSocketBackendTest : public ::testing::Test {
protected:
  // The session source is set before connect() is called, and the reply's token and id go into the
  // session before any socket can ask for a signature. If connect() yields no value, a default
  // ConnectionDTO takes its place and the fixture is still built.
  PusherSocketBackendTest() {
    ChatAPI::setSessionSource(session);
    chat = waitFor(ChatAPI::connect()).value.value_or(ConnectionDTO{});
    session->token = chat.token;
    session->id = chat.chatID;
    pusher = PusherSocket::make(Config::PUSHER_KEY(), "eu");
    // What the chat client does on every established connection.
    listener = pusher->connectionEstablished.publisher()
                   .receiveOn(platform::dispatch::Queue::main())
                   .sink([this](const PusherConnectionEstablishedDTO&) {
                     // The handler stores whatever arrives on the channel, the subscription's own
                     // confirmation included, which is why subscribed() can look for it in events.
                     // After a reconnect this runs again and asks for the same channel once more.
                     ++establishments;
                     subscribeLikeTheClient(pusher, channel(), [this](const PusherSocket::ChannelEvent& event) {
                       events.push_back(event);
                     });
                   });
  }
  // The source is set through a static call and would outlive the fixture, so it is cleared before
  // the next test sets its own.
  ~PusherSocketBackendTest() override { ChatAPI::setSessionSource(nullptr); }

  // Built from the token of the current chat, so it is meaningful only once the constructor has
  // stored the connection reply.
  std::string channel() const { return "private-chatbubble-" + chat.token; }

  std::size_t count(const std::string& event) const {
    std::size_t n = 0;
    for (const auto& each : events) n += each.event == event ? 1 : 0;
    return n;
  }
  // The count runs from the start of the test, not from this call. After a reconnect, waiting for
  // one confirmation would succeed at once on the old entry, so tests then ask for two.
  bool waitForEvent(const std::string& event, std::size_t times = 1) {
    return waitUntil([&] { return count(event) >= times; });
  }
  bool subscribed(std::size_t times = 1) { return waitForEvent("pusher_internal:subscription_succeeded", times); }

  // Polls the backend's view of its sockets now and then while the main loop runs.
  bool waitForBackend(const std::function<bool(const nlohmann::json&)>& holds) {
    // Paced by the real steady clock, because the virtual one stands still during a wait. The
    // first check happens at once and later ones at least 20 ms apart, so the loop does not send a
    // control request on each turn.
    auto next = std::chrono::steady_clock::now();
    return waitUntil([&] {
      if (std::chrono::steady_clock::now() < next) return false;
      next = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
      return holds(realtime());
    });
  }
  // Makes a new request on each call, so a stored result is a snapshot: keep one to compare fields
  // with each other, call again to see a change.
  nlohmann::json realtime() const { return backend.control("GET", "realtime"); }
  std::size_t socketsAtBackend() const { return realtime().at("sockets").size(); }

  // Gives null both for an event without data and for a missing key. The pointer refers into the
  // event passed in and lasts no longer than that event's data.
  const CustomDecodableType* field(const PusherSocket::ChannelEvent& event, const std::string& key) const {
    if (!event.data) return nullptr;
    auto found = event.data->find(key);
    return found == event.data->end() ? nullptr : &found->second;
  }
  // The "message" event carrying `text` (the bot may greet on its own as well).
  const PusherSocket::ChannelEvent* messageSaying(const std::string& text) const {
    // The result points into events, and a later push_back may move the elements. Finish waiting
    // for further events before taking the pointer, as the tests here do.
    const auto expected = CustomDecodableType::string(text);
    for (const auto& each : events) {
      const auto* said = field(each, "message");
      if (each.event == "message" && said && *said == expected) return &each;
    }
    return nullptr;
  }
  bool waitForMessage(const std::string& text) {
    return waitUntil([&] { return messageSaying(text) != nullptr; });
  }
  const PusherSocket::ChannelEvent* last(const std::string& event) const {
    // Searches from the back so that the newest event of that name wins when several have arrived.
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->event == event) return &*it;
    }
    return nullptr;
  }

  // Declaration order matters: config needs the port of a backend that already exists. Destruction
  // runs in reverse, so the listener goes before the socket it observes, and both go before the
  // clock and the backend.
  DevBackend backend;
  BackendConfig config{backend.port()};
  platform::dispatch::VirtualClock clock;
  RealtimeLogs logs;
  std::shared_ptr<FakeChatSession> session = std::make_shared<FakeChatSession>();
  ConnectionDTO chat;
  std::shared_ptr<PusherSocket> pusher;
  platform::reactive::AnyCancellable listener;
  int establishments = 0;
  std::vector<PusherSocket::ChannelEvent> events;
};

TEST_F(PusherSocketBackendTest, ConnectsAuthorizesSubscribesAndDeliversDecodedChannelEvents) {
  pusher->forceReconnect();
  ASSERT_TRUE(subscribed());
  // One snapshot serves both the id and the channel list, so the two describe the same moment.
  const auto sockets = realtime().at("sockets");
  ASSERT_EQ(sockets.size(), 1u);
  const auto socketId = sockets[0].at("socketId").get<std::string>();
  EXPECT_EQ(pusher->socketId(), socketId);
  EXPECT_EQ(pusher->activityTimeout(), 120.0);
  EXPECT_TRUE(pusher->isConnected());
  EXPECT_EQ(sockets[0].at("channels"), nlohmann::json::array({channel()}));

  // Three different events are triggered, and the wait is for the one posted last. The takeover
  // event has no wait of its own, so the test relies on it arriving before the attachments event.
  backend.control("POST", "chats/" + chat.token + "/messages", nlohmann::json{{"text", "from the bot"}});
  backend.control("POST", "chats/" + chat.token + "/takeover", nlohmann::json{{"state", "requested"}});
  backend.control("POST", "chats/" + chat.token + "/events",
                  nlohmann::json{{"event", "message-attachments-updated"},
                                 {"data",
                                  {{"attachments", nlohmann::json::array({{{"id", 7}, {"status", "CLEAN"}}})},
                                   {"chatMessageId", "m-1"}}}});
  ASSERT_TRUE(waitForEvent("message-attachments-updated"));

  ASSERT_TRUE(waitForMessage("from the bot"));
  const auto* message = messageSaying("from the bot");
  EXPECT_EQ(message->channel, channel());
  EXPECT_EQ(*field(*message, "sender"), CustomDecodableType::string("BOT"));
  const auto* takeover = last("takeover");
  ASSERT_TRUE(takeover);
  // The posted state "requested" reaches the channel as two booleans: the request flag is true
  // while taken_over stays false.
  EXPECT_EQ(takeover->data,
            (CustomDecodableType::Dictionary{{"has_requested_takeover", CustomDecodableType::bool_(true)},
                                             {"taken_over", CustomDecodableType::bool_(false)},
                                             {"supports_attachments", CustomDecodableType::bool_(false)}}));
  const auto* attachments = last("message-attachments-updated");
  EXPECT_EQ(attachments->data,
            (CustomDecodableType::Dictionary{
                {"attachments",
                 CustomDecodableType::array({CustomDecodableType::dictionary(
                     {{"id", CustomDecodableType::int_(7)}, {"status", CustomDecodableType::string("CLEAN")}})})},
                {"chatMessageId", CustomDecodableType::string("m-1")}}));

  // The subscription went out as one binary message of JSON text, signed for this socket.
  std::optional<nlohmann::json> subscribe;
  for (const auto& frame : receivedFrames(backend)) {
    if (frame.at("event") == "pusher:subscribe") subscribe = frame;
  }
  ASSERT_TRUE(subscribe);
  EXPECT_EQ(subscribe->at("binary"), true);
  EXPECT_EQ(subscribe->at("socketId"), socketId);
  // The signature is taken from what the backend received, so the log check below can compare the
  // whole line without computing it.
  const auto auth = subscribe->at("data").at("auth").get<std::string>();

  const auto lines = logs.socketLines();
  EXPECT_THAT(lines, Contains(HasSubstr("connected data: [")));
  // The greeting's data is JSON text inside a JSON string, and the log shows the frame as
  // received, so the inner quotes keep their backslashes.
  EXPECT_THAT(lines, Contains(R"(received text: {"event":"pusher:connection_established","data":"{\"socket_id\":\")" +
                              socketId + R"(\",\"activity_timeout\":120}"})"));
  EXPECT_THAT(lines, Contains(R"(emitting: ["data": ["auth": ")" + auth + R"(", "channel": ")" + channel() +
                              R"("], "event": "pusher:subscribe"])"));
  EXPECT_THAT(lines, Contains(R"(received text: {"event":"pusher_internal:subscription_succeeded","channel":")" +
                              channel() + R"(","data":"{}"})"));
}

TEST_F(PusherSocketBackendTest, DisconnectUnsubscribesClosesAndNeverComesBack) {
  pusher->forceReconnect();
  ASSERT_TRUE(subscribed());
  // Frames up to this number belong to the connecting phase; only later ones are searched for the
  // unsubscribe.
  const auto since = lastFrameSeq(backend);
  pusher->disconnect();
  // Once the backend has dropped the socket, no further frame can come from it, so the count of
  // one below is final.
  ASSERT_TRUE(waitForBackend([](const nlohmann::json& realtime) { return realtime.at("sockets").empty(); }));
  std::vector<nlohmann::json> unsubscribes;
  for (const auto& frame : receivedFrames(backend, since)) {
    if (frame.at("event") == "pusher:unsubscribe") unsubscribes.push_back(frame);
  }
  ASSERT_EQ(unsubscribes.size(), 1u);
  EXPECT_EQ(unsubscribes[0].at("data"), nlohmann::json({{"channel", channel()}}));
  EXPECT_EQ(unsubscribes[0].at("binary"), true);
  EXPECT_FALSE(pusher->isConnected());

  // Far past both the 5 second back-off and the 15 second watchdog, so either timer would have
  // shown itself if it were still running.
  clock.advance(120.0);
  EXPECT_EQ(socketsAtBackend(), 0u);
  EXPECT_EQ(logs.consoleCount(timeoutLine), 0u);
  for (const auto& line : logs.consoleLines()) EXPECT_THAT(line, ::testing::Not(HasSubstr("Attempting to reconnect")));
}

TEST_F(PusherSocketBackendTest, ServerCloseIsFollowedByTheBackOffAndAFreshSubscription) {
  pusher->forceReconnect();
  ASSERT_TRUE(subscribed());
  backend.control("POST", "chats/" + chat.token + "/drop", nlohmann::json{{"how", "close"}, {"code", 4200}});
  // The log line shows that the back-off timer is set. Advancing the clock before that would not
  // count towards the delay.
  ASSERT_TRUE(waitUntil([&] { return logs.consoleContains("Attempting to reconnect in 5.0 seconds..."); }));
  ASSERT_TRUE(waitUntil([&] { return !pusher->isConnected(); }));
  EXPECT_THAT(logs.socketLines(), Contains("disconnected data: dropped by test, ack: 4200"));
  ASSERT_TRUE(waitForBackend([](const nlohmann::json& realtime) { return realtime.at("sockets").empty(); }));

  // 4.9 and then 0.1 seconds bracket the 5.0 second delay. The backend was seen empty beforehand,
  // so a socket counted here could only come from an early attempt.
  clock.advance(4.9);
  EXPECT_EQ(socketsAtBackend(), 0u);
  clock.advance(0.1);
  ASSERT_TRUE(subscribed(2));
  // The socket subscribes its channel again by itself: that answer may come
  // before the new connection's establishment reaches the main loop.
  waitUntil([&] { return establishments >= 2; });
  EXPECT_EQ(establishments, 2);
  EXPECT_TRUE(pusher->isConnected());
  // Delivery over the second connection shows that the channel's handler works after the drop, not
  // just that a subscription was confirmed.
  backend.control("POST", "chats/" + chat.token + "/messages", nlohmann::json{{"text", "after the drop"}});
  EXPECT_TRUE(waitForMessage("after the drop"));

  clock.advance(30.0);  // established again: the watchdog stays quiet
  EXPECT_EQ(logs.consoleCount(timeoutLine), 0u);
}

TEST_F(PusherSocketBackendTest, DroppedSocketIsBackAtTheFirstBackOffStepWithOneAuthorizationAndSubscribe) {
  pusher->forceReconnect();
  ASSERT_TRUE(subscribed());
  // Cut without a close frame; the next attempt's authorization fails once.
  backend.control("POST", "fail", nlohmann::json{{"endpoint", "auth/pusher"}, {"status", 503}, {"count", 1}});
  // The failure is armed before the cut, so it is the reconnect's first authorization that meets
  // the 503; the original one has already succeeded.
  backend.control("POST", "chats/" + chat.token + "/drop", nlohmann::json{{"how", "terminate"}});
  ASSERT_TRUE(waitUntil([&] { return !pusher->isConnected(); }));
  EXPECT_FALSE(pusher->isConnectedCombine.value());
  ASSERT_TRUE(waitUntil([&] { return logs.consoleContains("Attempting to reconnect in 5.0 seconds..."); }));
  ASSERT_TRUE(waitForBackend([](const nlohmann::json& realtime) { return realtime.at("sockets").empty(); }));

  clock.advance(4.9);
  EXPECT_EQ(socketsAtBackend(), 0u);
  clock.advance(0.1);
  // The socket is open again but its authorization failed. The retry timer must be set before the
  // clock moves by its 1.0 second.
  ASSERT_TRUE(waitUntil([&] {
    return logs.consoleContains("Retrying the subscription to channel " + channel() + " in 1.0 seconds...");
  }));
  EXPECT_FALSE(pusher->isSubscribed(channel()));
  clock.advance(1.0);
  ASSERT_TRUE(subscribed(2));
  EXPECT_TRUE(pusher->isSubscribed(channel()));
  backend.control("POST", "chats/" + chat.token + "/messages", nlohmann::json{{"text", "recovered"}});
  EXPECT_TRUE(waitForMessage("recovered"));
  EXPECT_EQ(socketsAtBackend(), 1u);
  clock.advance(30.0);
  EXPECT_EQ(logs.consoleCount(timeoutLine), 0u);

  // One subscribe per socket, and one successful authorization.
  std::map<std::string, int> subscribes;
  for (const auto& frame : receivedFrames(backend)) {
    if (frame.at("event") == "pusher:subscribe") ++subscribes[frame.at("socketId").get<std::string>()];
  }
  EXPECT_EQ(subscribes.size(), 2u);
  for (const auto& [socketId, count] : subscribes) EXPECT_EQ(count, 1) << socketId;
  std::map<std::string, std::vector<int>> authorizations;
  const auto requests = backend.control("GET", "requests?endpoint=auth/pusher");
  for (const auto& request : requests.at("requests")) {
    // Statuses are grouped by socket id in the order listed: the first connection should give
    // {200}, the second {503, 200}.
    authorizations[request.at("body").at("socket_id").get<std::string>()].push_back(request.at("status").get<int>());
  }
  ASSERT_EQ(authorizations.size(), 2u);
  // The map sorts by ids the backend hands out, so which connection comes first is not known; only
  // the status lists are compared, in either order.
  std::vector<std::vector<int>> outcomes;
  for (const auto& [socketId, statuses] : authorizations) outcomes.push_back(statuses);
  EXPECT_THAT(outcomes, ::testing::UnorderedElementsAre(ElementsAre(200), ElementsAre(503, 200)));
}

TEST_F(PusherSocketBackendTest, HandshakeThatNeverCompletesIsRetriedEveryFifteenSeconds) {
  // With -1 the greeting is not sent: the web socket opens, but the connection is not established.
  backend.control("POST", "realtime", nlohmann::json{{"delayEstablishedMs", -1}});
  pusher->forceReconnect();
  ASSERT_TRUE(waitUntil([&] { return pusher->socket()->isConnected(); }));
  ASSERT_TRUE(waitForBackend([](const nlohmann::json& realtime) { return realtime.at("sockets").size() == 1; }));
  for (int round = 1; round <= 2; ++round) {
    // The id is noted before the clock moves, so the wait below can tell a replacement from the
    // stalled socket; the number of sockets is one in both cases.
    const auto stalled = realtime().at("sockets")[0].at("socketId");
    clock.advance(14.9);
    EXPECT_EQ(logs.consoleCount(timeoutLine), static_cast<std::size_t>(round - 1));
    clock.advance(0.1);
    EXPECT_EQ(logs.consoleCount(timeoutLine), static_cast<std::size_t>(round));
    // The stalled socket is closed and a new one opened.
    ASSERT_TRUE(waitForBackend([&](const nlohmann::json& realtime) {
      const auto& sockets = realtime.at("sockets");
      return sockets.size() == 1 && sockets[0].at("socketId") != stalled;
    }));
  }
  EXPECT_EQ(establishments, 0);

  backend.control("POST", "realtime", nlohmann::json{{"delayEstablishedMs", 0}});
  // The greeting is switched on only for new sockets to come, so one more timeout has to pass
  // first. That makes three lines with the two rounds above, and 45 further seconds add none.
  clock.advance(15.0);
  ASSERT_TRUE(subscribed());
  clock.advance(45.0);
  EXPECT_EQ(logs.consoleCount(timeoutLine), 3u);
}

TEST_F(PusherSocketBackendTest, KeepAlivePingFromTheServiceIsAnsweredWithPong) {
  pusher->forceReconnect();
  ASSERT_TRUE(subscribed());
  const auto since = lastFrameSeq(backend);
  EXPECT_EQ(backend.control("POST", "realtime/ping").at("pinged"), 1);
  std::vector<nlohmann::json> pongs;
  auto next = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitUntil([&] {
    if (std::chrono::steady_clock::now() < next) return false;
    next = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    // Each poll fetches the frames since the same number again, so the list is emptied first or a
    // pong would be counted repeatedly.
    pongs.clear();
    for (const auto& frame : receivedFrames(backend, since)) {
      if (frame.at("event") == "pusher:pong") pongs.push_back(frame);
    }
    return !pongs.empty();
  }));
  EXPECT_EQ(pongs[0].at("socketId"), *pusher->socketId());
  EXPECT_EQ(pongs[0].at("binary"), true);
  EXPECT_THAT(logs.socketLines(), Contains(R"(received text: {"event":"pusher:ping","data":"{}"})"));
}

}  // namespace
}  // namespace talvik::test
