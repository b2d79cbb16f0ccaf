// The client against the independent `ws` server on 127.0.0.1.
#include <gmock/gmock.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/net/http/CookieJar.hpp"
#include "platform/net/io/LwsStream.hpp"
#include "platform/net/io/ServerTrust.hpp"
#include "platform/net/io/TcpStream.hpp"
#include "tests/support/NodePeer.hpp"
#include "tests/support/TestCertificates.hpp"
#include "tests/websocket/EventRecorder.hpp"
#include "websocket/FoundationSecurity.hpp"
#include "websocket/NativeEngine.hpp"
#include "websocket/StringHTTPHandler.hpp"
#include "websocket/TCPTransport.hpp"
#include "websocket/WSEngine.hpp"
#include "websocket/WSFramer.hpp"

namespace websocket {
namespace {

using test::EventRecorder;
using test::waitUntil;
using ::testing::ElementsAre;
using Event = WebSocketEvent;

constexpr const char* peerScript = "tests/support/peers/ws-peer.js";

URLRequest requestFor(const std::string& url) { return URLRequest(URL::parse(url), 5.0); }

class WebSocketPeerTest : public ::testing::Test {
protected:
  // Runs once for each suite, including those of the fixtures derived from this one. They all
  // share the one static peer, which is why each suite starts it anew and stops it at its end.
  static void SetUpTestSuite() { peer = std::make_unique<talvik::test::NodePeer>(peerScript); }
  static void TearDownTestSuite() { peer.reset(); }

  // Connects a new socket to `path`, on the given engine or on the one make chooses when it is
  // null. The recorder is attached before connect so that it sees the first event. A second call
  // in one test replaces the socket but keeps what was recorded, so clear the events first if
  // their positions matter.
  std::shared_ptr<WebSocket> open(const std::string& path, std::shared_ptr<Engine> engine = nullptr) {
    auto request = requestFor(peer->url(path));
    socket = engine ? WebSocket::make(request, engine) : WebSocket::make(request);
    recorder.attach(*socket);
    socket->connect();
    return socket;
  }
  // Changes the request for the next connect only; a connection that is already open stays where
  // it is.
  void retarget(const std::string& path) { socket->request = requestFor(peer->url(path)); }

  static std::unique_ptr<talvik::test::NodePeer> peer;
  std::shared_ptr<WebSocket> socket;
  EventRecorder recorder;
};

std::unique_ptr<talvik::test::NodePeer> WebSocketPeerTest::peer;

TEST_F(WebSocketPeerTest, EchoesTextAndBinaryAndReportsWritesSent) {
  open("/echo");
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  EXPECT_EQ(recorder.last<Event::Connected>()->headers.get("upgrade"), "websocket");

  // Atomic, so the count holds whichever thread runs the completions.
  std::atomic<int> completions{0};
  // Longer than 65,535 bytes, so the frame needs the 64-bit length field in both directions.
  const std::string large(200'000, 'z');
  socket->write("hello", [&] { ++completions; });
  socket->write(Data{0, 1, 2, 255}, [&] { ++completions; });
  socket->write(large, [&] { ++completions; });
  // Four events are the connected one and three echoes.
  ASSERT_TRUE(recorder.waitForCount(4));
  EXPECT_EQ(recorder.events[1], Event::text("hello"));
  EXPECT_EQ(recorder.events[2], Event::binary(Data{0, 1, 2, 255}));
  EXPECT_EQ(recorder.events[3], Event::text(large));
  // There is no separate wait for the completions: each must have run by the time the echo of its
  // message has been delivered.
  EXPECT_EQ(completions, 3);
}

TEST_F(WebSocketPeerTest, FragmentedMessageArrivesWhole) {
  open("/fragmented?parts=5");
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  // The text has 10,000 + 2 + 3,000 = 13,002 bytes, with one two-byte UTF-8 character among them.
  // The pieces must be joined as bytes for the whole to compare equal.
  const std::string text = std::string(10'000, 'a') + "\xC3\xA9" + std::string(3'000, 'b');
  socket->write(text);
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
  EXPECT_EQ(recorder.last<Event::Text>()->string, text);
}

TEST_F(WebSocketPeerTest, ServerPingIsReportedAndAnswered) {
  open("/ping");
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
  // The text is the server's report of the pong it got, so it proves both that the pong was sent
  // and that it carried the ping's payload.
  EXPECT_EQ(recorder.names(), (std::vector<std::string>{"connected", "ping(5 bytes)", "text(pong:hello)"}));
}

TEST_F(WebSocketPeerTest, WithoutAutomaticPongOnlyThePingIsReported) {
  // Built by hand instead of through open, because the flag has to be set before connect.
  socket = WebSocket::make(requestFor(peer->url("/ping")));
  socket->setRespondToPingWithPong(false);
  recorder.attach(*socket);
  socket->connect();
  ASSERT_TRUE(recorder.waitFor<Event::Ping>());
  // The first pong the server sees is this one, so no automatic pong went out.
  socket->writePong(toData("manual"));
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
  EXPECT_EQ(recorder.last<Event::Text>()->string, "pong:manual");
}

TEST_F(WebSocketPeerTest, ClientPingGetsItsPong) {
  open("/echo");
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  socket->writePing(toData("abc"));
  ASSERT_TRUE(recorder.waitFor<Event::Pong>());
  EXPECT_EQ(recorder.last<Event::Pong>()->data, toData("abc"));
}

TEST_F(WebSocketPeerTest, ServerCloseIsEchoedThenCancelled) {
  open("/close?code=4001&reason=bye");
  ASSERT_TRUE(recorder.waitFor<Event::Cancelled>());
  // The server's own code and reason are reported first; cancelled then marks the end of the
  // connection.
  EXPECT_EQ(recorder.names(), (std::vector<std::string>{"connected", "disconnected(bye, 4001)", "cancelled"}));
}

TEST_F(WebSocketPeerTest, LocalDisconnectEndsInCancelledAndConnectWorksAgain) {
  open("/echo");
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  socket->disconnect();
  ASSERT_TRUE(recorder.waitFor<Event::Cancelled>());
  socket->connect();
  // The number is the total of such events since the recorder was attached, so 2 means the
  // connected event of the second connection.
  ASSERT_TRUE(recorder.waitFor<Event::Connected>(2));
  socket->write("again");
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
  EXPECT_EQ(recorder.names(), (std::vector<std::string>{"connected", "cancelled", "connected", "text(again)"}));
}

TEST_F(WebSocketPeerTest, ConnectWhileTheCloseIsPendingFollowsIt) {
  open("/echo");
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  socket->disconnect();
  // Called at once, while the close handshake is still under way. The new connection has to wait
  // for the old one to end, so cancelled must come before the second connected.
  socket->connect();
  ASSERT_TRUE(recorder.waitFor<Event::Connected>(2));
  EXPECT_EQ(recorder.names(), (std::vector<std::string>{"connected", "cancelled", "connected"}));
}

TEST_F(WebSocketPeerTest, SecondConnectWhileOpenDoesNothing) {
  open("/echo");
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  socket->connect();
  // The echo serves as a fence: had the second connect started anything, its events would be
  // expected among those recorded by the time the echo is in.
  socket->write("one");
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
  EXPECT_EQ(recorder.names(), (std::vector<std::string>{"connected", "text(one)"}));
}

TEST_F(WebSocketPeerTest, AbruptCloseIsReportedAndTheEngineCanConnectAgain) {
  open("/abrupt");
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  socket->write("bye");
  // The peer's end may reach us as an end of stream or, when the system resets
  // the connection, as a read failure; either way the engine goes back to idle.
  ASSERT_TRUE(
      waitUntil([&] { return recorder.count<Event::PeerClosed>() > 0 || recorder.count<Event::Cancelled>() > 0; }));
  // How many events the first connection left: 2 when the end of stream was seen (connected, peer
  // closed), 3 when the read failed (connected, error, cancelled).
  const auto ending = recorder.events.size();
  retarget("/echo");
  socket->connect();
  ASSERT_TRUE(recorder.waitFor<Event::Connected>(2)) << ::testing::PrintToString(recorder.names());
  // The reconnect may add nothing but its connected event; a late event of the old connection
  // would make the total larger.
  ASSERT_EQ(recorder.events.size(), ending + 1) << ::testing::PrintToString(recorder.events);
  if (recorder.events[1].is<Event::PeerClosed>()) {
    EXPECT_EQ(ending, 2u) << ::testing::PrintToString(recorder.events);
  } else {
    EXPECT_EQ(recorder.names()[2], "cancelled") << ::testing::PrintToString(recorder.events);
    EXPECT_TRUE(recorder.events[1].is<Event::ErrorEvent>());
  }
}

const WSError acceptMismatch{ErrorType::securityError, "accept header doesn't match", 1};

// A path of the peer that refuses the upgrade and the error it should lead to. For the refusal by
// status, the test checks the status and one header by themselves instead of comparing with this
// error.
struct RefusalCase {
  const char* path;
  Error error;
};

class RefusedUpgradeTest : public WebSocketPeerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedUpgradeTest, IsAnErrorAndAfterItConnectWorks) {
  open(GetParam().path);
  ASSERT_TRUE(recorder.waitFor<Event::ErrorEvent>());
  const auto& error = recorder.last<Event::ErrorEvent>()->error;
  ASSERT_TRUE(error);
  // This error carries the headers the server sent, while the entry in the table has none, so the
  // two are not compared as a whole.
  if (auto* refused = std::get_if<HTTPUpgradeError>(&*error)) {
    EXPECT_EQ(refused->statusCode, 403);
    EXPECT_EQ(refused->headers.get("x-reason"), "refused");
  } else {
    EXPECT_EQ(*error, GetParam().error);
  }
  retarget("/echo");
  socket->connect();
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  // The error and the new connected event are all there is: a refused upgrade is not followed by
  // cancelled.
  ASSERT_EQ(recorder.events.size(), 2u) << ::testing::PrintToString(recorder.events);
}

INSTANTIATE_TEST_SUITE_P(Peer, RefusedUpgradeTest,
                         ::testing::Values(RefusalCase{"/forbidden", HTTPUpgradeError::notAnUpgrade(403, {})},
                                           RefusalCase{"/wrong-accept", acceptMismatch},
                                           RefusalCase{"/no-accept", acceptMismatch}),
                         [](const auto& param) {
                           // Test names may hold only letters, digits and underscores, so the
                           // leading slash is skipped and dashes are replaced: "/wrong-accept"
                           // becomes "wrong_accept".
                           std::string name = param.param.path + 1;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST_F(WebSocketPeerTest, FramesBehindTheResponseHeadAreDelivered) {
  open("/greet");
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
  // The server sends its first frame straight after the response head, so both can arrive in one
  // read. The bytes behind the head must be kept and parsed as frames, and only after connected is
  // reported.
  EXPECT_EQ(recorder.names(), (std::vector<std::string>{"connected", "text(welcome)"}));
}

TEST_F(WebSocketPeerTest, PlainTextUpgradeHandlerConnectsAndChecksTheAcceptKey) {
  // Every call makes a new engine with its own transport and handler, so the second connection
  // below starts with no state from the first.
  auto engineWith = [] {
    return std::make_shared<WSEngine>(std::make_shared<TCPTransport>(), nullptr, nullptr,
                                      std::make_shared<StringHTTPHandler>());
  };
  open("/greet", engineWith());
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
  EXPECT_EQ(recorder.last<Event::Connected>()->headers.get("upgrade"), "websocket");
  socket->write("again");
  ASSERT_TRUE(recorder.waitFor<Event::Text>(2));
  EXPECT_EQ(recorder.names(), (std::vector<std::string>{"connected", "text(welcome)", "text(again)"}));

  // The recorder is used again, and the check below looks at the first event, which must belong to
  // the second connection.
  recorder.events.clear();
  open("/wrong-accept", engineWith());
  ASSERT_TRUE(recorder.waitFor<Event::ErrorEvent>());
  EXPECT_EQ(recorder.events[0], Event::error(acceptMismatch));
}

TEST_F(WebSocketPeerTest, FrameBehindABlankLineSplitAcrossReadsIsDelivered) {
  open("/split-head");
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
  EXPECT_EQ(recorder.names(), (std::vector<std::string>{"connected", "text(first)"}));
}

TEST_F(WebSocketPeerTest, ProtocolViolationClosesWith1002) {
  open("/bad-frame");
  ASSERT_TRUE(recorder.waitFor<Event::Cancelled>());
  ASSERT_EQ(recorder.events.size(), 3u) << ::testing::PrintToString(recorder.events);
  // Opcode 3 is reserved in the WebSocket protocol, and 1002 is its close code for a protocol
  // error. The error is reported before the connection ends in cancelled.
  EXPECT_EQ(recorder.events[1], Event::error(WSError{ErrorType::protocolError, "unknown opcode: 3", 1002}));
  EXPECT_EQ(recorder.events[2], Event::cancelled());
}

TEST_F(WebSocketPeerTest, MessageAboveTheCapClosesWith1009) {
  // The framer's cap is 1024 bytes, so the 2048 bytes the peer sends are twice what it accepts.
  // Close code 1009 stands for a message that is too big.
  auto engine = std::make_shared<WSEngine>(std::make_shared<TCPTransport>(), nullptr, nullptr, nullptr,
                                           std::make_shared<WSFramer>(false, 1024));
  open("/big?size=2048", engine);
  ASSERT_TRUE(recorder.waitFor<Event::Cancelled>());
  ASSERT_EQ(recorder.events.size(), 3u) << ::testing::PrintToString(recorder.events);
  const auto* error = recorder.events[1].as<Event::ErrorEvent>();
  ASSERT_TRUE(error && error->error);
  EXPECT_EQ(std::get<WSError>(*error->error).code, 1009);
}

// Each fragment is well within the frame cap; the message they make is not.
TEST_F(WebSocketPeerTest, MessageOfManyFragmentsAboveTheCapClosesWith1009) {
  // 16 fragments of 1 MiB make exactly the 16,777,216 bytes allowed; the 17th takes the message
  // over. The cap therefore has to be applied to the sum, not only to each frame.
  open("/fragments?count=17&size=1048576");
  ASSERT_TRUE(recorder.waitFor<Event::Cancelled>(1, 30)) << ::testing::PrintToString(recorder.names());
  ASSERT_EQ(recorder.events.size(), 3u) << ::testing::PrintToString(recorder.names());
  EXPECT_EQ(recorder.events[1], Event::error(WSError{ErrorType::protocolError,
                                                     "message is longer than the maximum of 16777216 bytes", 1009}));
}

// A peer that pings and never reads: one pong write waits in the stream, and
// the pongs owed behind it wait in the engine, not in the stream's queue.
TEST_F(WebSocketPeerTest, APeerThatPingsAndNeverReadsHasOnePongWaitingInTheStream) {
  std::shared_ptr<platform::net::TcpStream> stream;
  // The factory keeps a second pointer to the stream it hands to the transport, so the test can
  // look at the stream's queue. It writes to a local, so it must not run after the test has
  // returned.
  auto transport = std::make_shared<TCPTransport>(
      [&stream](const platform::net::StreamOptions&, platform::net::ByteStream::EventHandler handler) {
        stream = platform::net::TcpStream::make(std::move(handler));
        return stream;
      });
  constexpr std::size_t pings = 100'000;
  open("/deaf?pings=" + std::to_string(pings) + "&size=125", std::make_shared<WSEngine>(transport));
  ASSERT_TRUE(recorder.waitFor<Event::Text>(1, 60));
  // Every ping is still reported to the host, though most of the pongs cannot go out.
  EXPECT_EQ(recorder.count<Event::Ping>(), pings);
  // A payload of 125 bytes is the longest whose length fits the two-byte header, so a pong takes 2
  // + 4 + 125 = 131 bytes. All 100,000 of them would be about 13 MB in the queue.
  const std::size_t pongFrame = 2 + 4 + 125;  // header, mask key, payload
  EXPECT_LE(stream->queuedBytes(), pongFrame);
}

// The same peer reads once all its pings are in: what was owed meanwhile stayed
// within the bound, the older pongs dropped first, and the latest ping is answered.
TEST_F(WebSocketPeerTest, APeerThatReadsAgainAfterManyPingsGetsTheLatestPongsWithinTheBound) {
  constexpr std::size_t pings = 100'000;
  open("/deaf-then-read?pings=" + std::to_string(pings) + "&size=125",
       std::make_shared<WSEngine>(std::make_shared<TCPTransport>()));
  ASSERT_TRUE(recorder.waitFor<Event::Text>(1, 60));
  EventRecorder resumer;
  // The first connection is not being read by the server, so the request to start reading has to
  // come in over a second one.
  auto resume = WebSocket::make(requestFor(peer->url("/resume")));
  resumer.attach(*resume);
  resume->connect();
  ASSERT_TRUE(recorder.waitFor<Event::Text>(2, 60)) << ::testing::PrintToString(recorder.names());
  std::size_t pongs = 0;
  long inARow = 0;
  // Both numbers must be read from the peer's report, so a text of another form fails here and not
  // in the comparisons below.
  ASSERT_EQ(
      std::sscanf(recorder.last<Event::Text>()->string.c_str(), "pongs %zu, the last %ld in a row", &pongs, &inARow), 2)
      << recorder.last<Event::Text>()->string;
  const std::size_t pongFrame = 2 + 4 + 125;
  // The newest pongs are the ones kept, so the unbroken run that ends with the last ping is at
  // least as long as the number of whole 131-byte frames that fit the bound.
  EXPECT_GE(inARow, static_cast<long>(WSEngine::maxOwedPongBytes / pongFrame));
  // Those the socket buffers took before the peer's backlog, and the bound's worth.
  EXPECT_LT(pongs, pings / 2) << recorder.last<Event::Text>()->string;
  resume->disconnect();
}

// The client's own writes to a peer that reads nothing back up to a bound;
// there the connection fails rather than hold more. On the network loop's
// stream and on the native engine's plain one alike.
class DeafPeerTest : public WebSocketPeerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DeafPeerTest, WritesToAPeerThatStopsReadingFailTheConnectionAtTheBound) {
  // The parameter chooses the engine: true for NativeEngine, false for the one make takes by
  // default.
  open("/deaf", GetParam() ? std::make_shared<NativeEngine>() : nullptr);
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
  const Data message(1024 * 1024, 'x');
  // 100 MiB in all, well over the 16 MiB that may wait, so the bound is passed even though the
  // system's socket buffers take some of it first.
  for (int i = 0; i < 100; ++i) socket->write(message);
  ASSERT_TRUE(recorder.waitFor<Event::Cancelled>()) << ::testing::PrintToString(recorder.names());
  // Connected, the peer's text, the error and cancelled. The writes that come after the failure
  // must not add events of their own.
  ASSERT_EQ(recorder.events.size(), 4u) << ::testing::PrintToString(recorder.names());
  EXPECT_EQ(recorder.events[2], Event::error(platform::net::NetworkError{
                                    platform::net::NetworkError::Kind::io, ENOBUFS,
                                    "the peer stopped reading: 16777216 bytes or more wait to be sent"}));
}

INSTANTIATE_TEST_SUITE_P(Streams, DeafPeerTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Native" : "NetworkLoop"; });

// What a stream read and what the host took, and the most held in between.
struct ReadCounts {
  // Received grows where the stream hands over bytes and delivered where the host's callback takes
  // them, which may be on different threads; hence the atomics.
  std::atomic<std::size_t> received{0};
  std::atomic<std::size_t> delivered{0};
  std::atomic<std::size_t> mostHeld{0};
  std::atomic<int> pauses{0};

  void read(std::size_t bytes) {
    // Uses the result of this very addition: with 5 MiB received and 2 MiB delivered, 3 MiB are
    // held. Received also counts the upgrade response and the frame headers, which delivered does
    // not, so the figure is slightly high and cannot fall below zero.
    const std::size_t held = (received += bytes) - delivered.load();
    std::size_t most = mostHeld.load();
    // A failed exchange loads the current maximum into `most`. The loop therefore ends either when
    // `held` is stored or when another thread has stored a value at least as large.
    while (held > most && !mostHeld.compare_exchange_weak(most, held)) {
    }
  }
};

// A stream of either kind that counts what it reads and the pauses asked of it.
class CountingStream : public platform::net::ByteStream {
public:
  CountingStream(std::shared_ptr<platform::net::ByteStream> stream, std::shared_ptr<ReadCounts> counts)
      : stream_(std::move(stream)), counts_(std::move(counts)) {}

  // Returns a factory for the transport. The engine's handler is wrapped so that bytes are counted
  // before the engine sees them, and the stream is wrapped so that pauses are counted on their way
  // down. `tlsReadAhead` matters only for the TcpStream; the native stream takes no tuning here.
  static platform::net::ByteStream::Factory factory(bool native, std::shared_ptr<ReadCounts> counts,
                                                    bool tlsReadAhead = false) {
    return [native, counts, tlsReadAhead](const platform::net::StreamOptions&, EventHandler handler) {
      EventHandler counting = [counts, handler = std::move(handler)](platform::net::StreamEvent event) {
        // The size is taken before the event is moved into the real handler.
        if (event.kind == platform::net::StreamEvent::Kind::received) counts->read(event.data.size());
        handler(std::move(event));
      };
      std::shared_ptr<ByteStream> stream;
      if (native) {
        stream = platform::net::LwsStream::make(std::move(counting));
      } else {
        auto tcp = platform::net::TcpStream::make(std::move(counting));
        platform::net::TcpStream::ReadTuning tuning;
        tuning.tlsReadAhead = tlsReadAhead;
        // Set before the stream is handed over, and so before anyone can connect it.
        tcp->tuneReading(tuning);
        stream = std::move(tcp);
      }
      return std::make_shared<CountingStream>(std::move(stream), counts);
    };
  }

  void connect(platform::net::StreamOptions options) override { stream_->connect(std::move(options)); }
  void write(std::vector<std::uint8_t> bytes, WriteCompletion completion) override {
    stream_->write(std::move(bytes), std::move(completion));
  }
  void disconnect() override { stream_->disconnect(); }
  std::size_t queuedBytes() const override { return stream_->queuedBytes(); }
  void setReadingPaused(bool paused) override {
    // Only requests to pause are counted; a resume is passed on without leaving a trace in the
    // counts.
    if (paused) ++counts_->pauses;
    stream_->setReadingPaused(paused);
  }

private:
  std::shared_ptr<platform::net::ByteStream> stream_;
  std::shared_ptr<ReadCounts> counts_;
};

// Waits on the test's own thread, leaving the main queue unrun as a busy host does.
bool waitWithoutRunningTheMainQueue(const std::function<bool()>& done) {
  // The condition may look only at what other threads change, such as the atomic counters.
  // Anything set in onEvent would stay as it is here, since the main queue does not run, and the
  // wait would last until the deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Floods the client with 48 messages of 1 MiB from `path` on `peer`: the main
// queue is left unrun until the stream is paused (or has read them all), then
// run until everything is delivered. Over TLS, OpenSSL reads ahead.
void floodWhileTheMainQueueIsBusy(const talvik::test::NodePeer& peer, bool tls, bool native) {
  constexpr std::uint32_t messages = 48;
  constexpr std::size_t size = 1024 * 1024;
  auto counts = std::make_shared<ReadCounts>();
  auto transport = std::make_shared<TCPTransport>(CountingStream::factory(native, counts, tls));
  const std::string path = "/flood?count=" + std::to_string(messages) + "&size=" + std::to_string(size);
  // Over TLS the host has to be "localhost": the peer's certificate is not accepted for 127.0.0.1.
  auto socket = WebSocket::make(requestFor(peer.url(path, tls, tls ? "localhost" : "127.0.0.1")),
                                std::make_shared<WSEngine>(transport));
  // Plain variables are enough here: the callback runs on the main queue, which this thread itself
  // runs inside waitUntil.
  bool connected = false;
  std::uint32_t delivered = 0;
  std::uint32_t outOfOrder = 0;
  socket->onEvent = [&](const Event& event) {
    if (event.is<Event::Connected>()) connected = true;
    const auto* binary = event.as<Event::Binary>();
    if (!binary) return;
    const auto& data = binary->data;
    const std::uint32_t number = static_cast<std::uint32_t>(data[0]) << 24 | static_cast<std::uint32_t>(data[1]) << 16 |
                                 static_cast<std::uint32_t>(data[2]) << 8 | data[3];
    if (number != delivered) ++outOfOrder;
    ++delivered;
    // Bytes stop counting as held only here, when the host has taken the message.
    counts->delivered += data.size();
  };
  socket->connect();
  ASSERT_TRUE(waitUntil([&] { return connected; }));

  // The second condition ends the wait when no pause is asked for, once the 48 x 1,048,576 =
  // 50,331,648 payload bytes are in. An ASSERT returns only from this function, so callers make it
  // their last step.
  ASSERT_TRUE(waitWithoutRunningTheMainQueue(
      [&] { return counts->pauses.load() > 0 || counts->received.load() >= messages * size; }));
  ASSERT_TRUE(waitUntil([&] { return delivered == messages; }, 60)) << delivered << " delivered";
  EXPECT_EQ(outOfOrder, 0u);
  // Twice the bound leaves room for what the stream still hands over between the moment the bound
  // is reached and the moment the pause takes effect.
  EXPECT_LE(counts->mostHeld.load(), 2 * WebSocket::maxPendingBytes);
}

class BackPressureTest : public WebSocketPeerTest, public ::testing::WithParamInterface<bool> {};

// A peer floods a host whose main queue is busy: the client stops reading once
// the bound waits for delivery rather than take it all in, and reads on as the
// queue drains; every message arrives, in order. On both engines' streams.
TEST_P(BackPressureTest, AFloodWhileTheMainQueueIsBusyStopsTheReadingAndLosesNothing) {
  // Plain connection; the parameter chooses LwsStream or TcpStream below the same WSEngine.
  floodWhileTheMainQueueIsBusy(*peer, false, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Streams, BackPressureTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Native" : "NetworkLoop"; });

// A pause carried over from an earlier connection's backlog waits for the
// upgrade: the server's answer is read, and the pause applies once it is in.
TEST_F(WebSocketPeerTest, APauseAskedBeforeTheConnectionAppliesOnceTheUpgradeIsIn) {
  auto counts = std::make_shared<ReadCounts>();
  auto engine = std::make_shared<WSEngine>(std::make_shared<TCPTransport>(CountingStream::factory(false, counts)));
  // Asked of the engine directly, before there is any stream that could be paused.
  engine->setReadingPaused(true);
  socket = WebSocket::make(URLRequest(URL::parse(peer->url("/echo")), 1.0), engine);
  recorder.attach(*socket);
  socket->connect();
  ASSERT_TRUE(recorder.waitForCount(1, 10));
  EXPECT_EQ(recorder.names(), std::vector<std::string>{"connected"});
  // Waited for, since the pause may reach the stream after connected was delivered. Exactly one
  // must arrive: none would mean that the early request was forgotten.
  EXPECT_TRUE(waitUntil([&] { return counts->pauses.load() == 1; }));
  socket->write("after the pause");
  engine->setReadingPaused(false);
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
  EXPECT_EQ(recorder.last<Event::Text>()->string, "after the pause");
}

TEST_F(WebSocketPeerTest, WritesBeforeTheUpgradeAreDropped) {
  // The server holds back its answer for 300 ms, which leaves time to write before the upgrade is
  // complete.
  open("/delayed?ms=300");
  std::atomic<bool> earlyCompleted{false};
  socket->write("early", [&] { earlyCompleted = true; });
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  socket->write("late");
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
  EXPECT_EQ(recorder.names(), (std::vector<std::string>{"connected", "text(late)"}));
  // A dropped write does not run its completion. This is checked after the echo of the later
  // write, when the early one would have had its turn.
  EXPECT_FALSE(earlyCompleted);
}

TEST_F(WebSocketPeerTest, DisconnectDuringTheHandshakeCancelsAndConnectWorksAgain) {
  open("/delayed?ms=1000");
  // The answer is a second away, so the connection is still in its handshake. It must end in
  // cancelled without ever having reported connected.
  socket->disconnect();
  ASSERT_TRUE(recorder.waitFor<Event::Cancelled>());
  retarget("/echo");
  socket->connect();
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  EXPECT_EQ(recorder.names(), (std::vector<std::string>{"cancelled", "connected"}));
}

TEST_F(WebSocketPeerTest, RefusedConnectionIsAnErrorAndConnectWorksAgain) {
  // A port that was free a moment ago and has no listener.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address asks for port 0, so the system picks a free port and getsockname reads it
  // back. Since listen is never called and the socket is then closed, a connection to that port is
  // refused.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);

  // The port is stored in network byte order and has to be turned round before it goes into the
  // URL.
  socket = WebSocket::make(requestFor("ws://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"));
  recorder.attach(*socket);
  socket->connect();
  ASSERT_TRUE(recorder.waitFor<Event::ErrorEvent>());
  const auto& error = recorder.last<Event::ErrorEvent>()->error;
  ASSERT_TRUE(error && std::holds_alternative<NetworkError>(*error));
  EXPECT_EQ(std::get<NetworkError>(*error).kind, NetworkError::Kind::connection);
  retarget("/echo");
  socket->connect();
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  // A failed connection leaves just its error; no cancelled comes before the new connected.
  EXPECT_EQ(recorder.events.size(), 2u);
}

TEST_F(WebSocketPeerTest, URLWithoutHostIsAnInvalidRequestAndConnectWorksAgain) {
  // With a single slash the rest is a path and the URL has no host, so the attempt fails before
  // there is anything to connect to.
  socket = WebSocket::make(requestFor("ws:/no-host"));
  recorder.attach(*socket);
  socket->connect();
  ASSERT_TRUE(recorder.waitFor<Event::ErrorEvent>());
  EXPECT_EQ(recorder.events[0], Event::error(TCPTransportError::invalidRequest()));
  retarget("/echo");
  socket->connect();
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  EXPECT_EQ(recorder.events.size(), 2u);
}

TEST_F(WebSocketPeerTest, UpgradeCarriesOriginHostAndStoredCookies) {
  open("/headers");
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
  const auto& seen = recorder.last<Event::Text>()->string;
  // The port is not the default one of the scheme, so both the Host and the Origin header have to
  // carry it.
  const std::string authority = "127.0.0.1:" + std::to_string(peer->port());
  EXPECT_THAT(seen, ::testing::HasSubstr("\"host\":\"" + authority + "\""));
  EXPECT_THAT(seen, ::testing::HasSubstr("\"origin\":\"ws://" + authority + "\""));
  EXPECT_THAT(seen, ::testing::HasSubstr("\"sec-websocket-version\":\"13\""));
  // The 101 response set a cookie; the next upgrade to the same host sends it.
  socket->disconnect();
  ASSERT_TRUE(recorder.waitFor<Event::Cancelled>());
  socket->connect();
  ASSERT_TRUE(recorder.waitFor<Event::Text>(2));
  EXPECT_THAT(recorder.last<Event::Text>()->string, ::testing::HasSubstr("\"cookie\":\"session=abc123\""));
  // The jar is shared by the whole process; a cookie left in it would go out with later upgrades
  // to the same host.
  platform::net::CookieJar::shared().removeAll();
}

class WebSocketTLSTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    certificates = std::make_unique<talvik::test::TestCertificates>();
    // The peer is started with the certificate files, so these must exist first; the teardown goes
    // the other way round.
    peer = std::make_unique<talvik::test::NodePeer>(
        peerScript, std::vector<std::string>{"--tls", certificates->certificateFile(), certificates->keyFile()});
  }
  static void TearDownTestSuite() {
    peer.reset();
    certificates.reset();
  }
  // The extra CA holds for the whole process. Without this reset, the tests that expect an unknown
  // CA would depend on which tests ran before them.
  void TearDown() override { platform::net::ServerTrust::setExtraCAFile(std::nullopt); }

  void open(const std::string& host, std::shared_ptr<CertificatePinning> pinner = nullptr) {
    socket = WebSocket::make(requestFor(peer->url("/echo", true, host)), std::move(pinner));
    recorder.attach(*socket);
    socket->connect();
  }
  // Wants the TLS error to be the only event so far, so the recorder must be empty before the
  // connection is opened. Its ASSERTs leave only this helper, and the calling test goes on.
  void expectTLSFailure() {
    ASSERT_TRUE(recorder.waitFor<Event::ErrorEvent>());
    ASSERT_EQ(recorder.events.size(), 1u) << ::testing::PrintToString(recorder.events);
    const auto& error = recorder.last<Event::ErrorEvent>()->error;
    ASSERT_TRUE(error && std::holds_alternative<NetworkError>(*error)) << ::testing::PrintToString(recorder.events);
    EXPECT_EQ(std::get<NetworkError>(*error).kind, NetworkError::Kind::tls);
  }

  static std::unique_ptr<talvik::test::TestCertificates> certificates;
  static std::unique_ptr<talvik::test::NodePeer> peer;
  std::shared_ptr<WebSocket> socket;
  EventRecorder recorder;
};

std::unique_ptr<talvik::test::TestCertificates> WebSocketTLSTest::certificates;
std::unique_ptr<talvik::test::NodePeer> WebSocketTLSTest::peer;

TEST_F(WebSocketTLSTest, EchoesWithTheTrustedTestCA) {
  platform::net::ServerTrust::setExtraCAFile(certificates->caFile());
  open("localhost");
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  socket->write(std::string(50'000, 's'));
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
  EXPECT_EQ(recorder.last<Event::Text>()->string.size(), 50'000u);
  socket->disconnect();
  ASSERT_TRUE(recorder.waitFor<Event::Cancelled>());
}

TEST_F(WebSocketTLSTest, PinnerThatChecksTheChainAcceptsTheTrustedCA) {
  platform::net::ServerTrust::setExtraCAFile(certificates->caFile());
  // With false the pinner does not let self-signed certificates through, so the connection
  // succeeds only because the test CA was added above.
  open("localhost", std::make_shared<FoundationSecurity>(false));
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
}

TEST_F(WebSocketTLSTest, UnknownCAIsRefused) {
  open("localhost");
  expectTLSFailure();
}

TEST_F(WebSocketTLSTest, UnknownCAIsRefusedByThePinnerToo) {
  open("localhost", std::make_shared<FoundationSecurity>(false));
  expectTLSFailure();
}

TEST_F(WebSocketTLSTest, HostNameMismatchIsRefused) {
  // The CA is trusted here, which leaves the host name as the one thing wrong with the connection.
  platform::net::ServerTrust::setExtraCAFile(certificates->caFile());
  open("127.0.0.1");
  expectTLSFailure();
}

TEST_F(WebSocketTLSTest, NativeEngineChecksTheChainToo) {
  // Clears the recorder each time, because the failing attempt must show exactly one event and the
  // attempt after it starts from nothing. The two attempts differ only in the CA added between
  // them.
  auto openNative = [&] {
    recorder.events.clear();
    socket = WebSocket::make(requestFor(peer->url("/echo", true, "localhost")), nullptr, nullptr, false);
    recorder.attach(*socket);
    socket->connect();
  };
  openNative();
  expectTLSFailure();
  platform::net::ServerTrust::setExtraCAFile(certificates->caFile());
  openNative();
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  socket->write("over tls");
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
}

// Over TLS a pong waits for the network thread to send it; pings that come
// meanwhile still get a pong each, in order.
TEST_F(WebSocketTLSTest, EveryPingOfABurstIsAnsweredInOrder) {
  platform::net::ServerTrust::setExtraCAFile(certificates->caFile());
  socket = WebSocket::make(requestFor(peer->url("/pings?count=10", true, "localhost")));
  recorder.attach(*socket);
  socket->connect();
  ASSERT_TRUE(recorder.waitFor<Event::Text>()) << ::testing::PrintToString(recorder.names());
  // The server lists the payloads of the pongs in the order they came, so a pong that is missing,
  // doubled or out of place changes the text.
  EXPECT_EQ(recorder.last<Event::Text>()->string, "pongs:0,1,2,3,4,5,6,7,8,9");
}

// OpenSSL reads ahead: records it took from the socket before a pause (in some
// runs) are read when the pause ends, though the socket does not say they are there.
TEST_F(WebSocketTLSTest, AFloodWhileTheMainQueueIsBusyStopsTheReadingAndLosesNothing) {
  platform::net::ServerTrust::setExtraCAFile(certificates->caFile());
  // TLS on the TcpStream, the only one of the two streams that takes the read-ahead setting.
  floodWhileTheMainQueueIsBusy(*peer, true, false);
}

TEST_F(WebSocketTLSTest, SelfSignedAllowedOnlyWhenAskedFor) {
  // No CA is added, and the host is the one refused for its name above, so with true the pinner
  // accepts both the unknown chain and the other name.
  open("127.0.0.1", std::make_shared<FoundationSecurity>(true));
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  socket->write("over tls");
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
}

}  // namespace
}  // namespace websocket
