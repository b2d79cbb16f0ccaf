// The server against the `ws` client, against our own client, and byte by byte.
#include <gmock/gmock.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/dispatch/Queue.hpp"
#include "platform/foundation/Console.hpp"
#include "tests/support/NodePeer.hpp"
#include "tests/websocket/Bytes.hpp"
#include "tests/websocket/EventRecorder.hpp"
#include "websocket/FoundationSecurity.hpp"
#include "websocket/WSFramer.hpp"
#include "websocket/WebSocketServer.hpp"

namespace websocket {
namespace {

using test::bytesOf;
using test::waitUntil;
using Event = WebSocketEvent;

// The body of a close frame: the code fills the first two bytes and the reason follows directly,
// without a terminator. Code 4000 with "bye" makes five bytes; an empty reason leaves just the
// two.
Data closePayload(std::uint16_t code, std::string_view reason) {
  Data payload(2);
  writeUint16(payload.data(), 0, code);
  payload.insert(payload.end(), reason.begin(), reason.end());
  return payload;
}

// "connected", "text(hi)", "disconnected(bye, 4000)" and so on.
std::string nameOf(const ServerEvent& event) {
  // The lambda is instantiated once per alternative, and `if constexpr` drops the branches of the
  // others. That is why e.reason or e.string may be named here although not every alternative has
  // such a member.
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ServerEvent::Connected>) return "connected";
        if constexpr (std::is_same_v<E, ServerEvent::Disconnected>) {
          return "disconnected(" + e.reason + ", " + std::to_string(e.code) + ")";
        }
        if constexpr (std::is_same_v<E, ServerEvent::Text>) return "text(" + e.string + ")";
        // describe() gives the size and not the content, as in "binary(4 bytes)". A test that
        // cares about the bytes has to look at the event itself.
        if constexpr (std::is_same_v<E, ServerEvent::Binary>) return "binary(" + describe(e.data) + ")";
        // A pong without data and one with empty data get the same name.
        if constexpr (std::is_same_v<E, ServerEvent::Pong>) return "pong(" + describe(e.data.value_or(Data{})) + ")";
        if constexpr (std::is_same_v<E, ServerEvent::Ping>) return "ping(" + describe(e.data.value_or(Data{})) + ")";
      },
      event.value);
}

// Runs a fresh server for each test. The server's handler does its work in two places: echoing and
// counting happen at once on the connection's thread, while the event itself is posted to the main
// queue and appended to `events` there. Tests therefore read `events` without a lock, but must
// wait through waitForEvents() before they index into it.
class WebSocketServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    server = WebSocketServer::make();
    // Events come on the connections' threads; the test reads them on the main loop.
    // An event that reaches the main loop after this test ended belongs to nobody.
    server->setOnEvent([this, alive = std::weak_ptr<bool>(alive)](const ServerEvent& event) {
      // Done here and not in the posted block, so the echo goes out even while the test keeps the
      // main loop busy.
      if (echo) reflect(event);
      // Counted before the hop to the main queue, so a test that blocks the main loop can still
      // see that a text has reached the server.
      if (event.is<ServerEvent::Text>()) ++textsHeard;
      platform::dispatch::Queue::main()->async([this, alive, event] {
        // `alive` is a member, so its weak pointer expires with the fixture. The check has to come
        // before `events` is touched, because `this` dangles by then.
        if (alive.lock()) events.push_back(event);
      });
    });
    // Port 0 lets the system pick a free port, so tests running side by side don't collide. An
    // empty optional means the start succeeded.
    ASSERT_EQ(server->start("127.0.0.1", 0), std::nullopt);
    ASSERT_NE(server->listeningPort(), 0);
  }
  // Gives up the fixture's reference while the members that the event handler uses still exist.
  void TearDown() override { server.reset(); }

  // Sends back messages, and a close frame with the client's code.
  static void reflect(const ServerEvent& event) {
    // as() gives null for every other kind of event, so at most one of these branches writes.
    // Connected, ping and pong events are not answered.
    if (auto* text = event.as<ServerEvent::Text>())
      text->connection->write(bytesOf(text->string), FrameOpCode::textFrame);
    if (auto* binary = event.as<ServerEvent::Binary>())
      binary->connection->write(binary->data, FrameOpCode::binaryFrame);
    // Code peerClosedCode is left unanswered. For other codes the client gets its own code back
    // with an empty reason: 4000 and "bye" come back as 4000 and nothing.
    if (auto* closed = event.as<ServerEvent::Disconnected>();
        closed && closed->code != ServerConnection::peerClosedCode) {
      closed->connection->write(closePayload(closed->code, ""), FrameOpCode::connectionClose);
    }
  }

  // Valid only after start(), because the port is read from the running server.
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(server->listeningPort()) + "/chat"; }
  // True as soon as there are at least `count` events. More may have arrived, so a test that needs
  // an exact number must compare the size or the names afterwards.
  bool waitForEvents(std::size_t count) {
    return waitUntil([&] { return events.size() >= count; });
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(nameOf(e));
    return out;
  }
  // The connection of the first event, which is the client's because each test connects a single
  // one. at() throws when nothing has arrived, so wait for an event first.
  const std::shared_ptr<Connection>& client() const { return events.at(0).connection(); }
  // The server drops a finished connection on its own time, possibly after the last event was
  // delivered, so the count is polled.
  bool waitForNoConnections() {
    return waitUntil([&] { return server->connectionCount() == 0; });
  }

  std::shared_ptr<WebSocketServer> server;
  // Filled and read on the main loop only, hence no mutex.
  std::vector<ServerEvent> events;
  // Set by the test while connection threads may be reading it, hence atomic.
  std::atomic<bool> echo = false;
  std::atomic<int> textsHeard = 0;  // counted on the connections' threads
  // The value is never read; only the lifetime of the object counts.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// Runs the `ws` client as a separate process. The test steers it with text messages such as
// "ping:cli" or "close:4000:bye", and the peer reports what it receives as lines that begin with a
// keyword.
class WsClientTest : public WebSocketServerTest {
protected:
  // Leaves exactly two events behind, the connection and the peer's greeting, so the tests below
  // find their own first event at index 2.
  void SetUp() override {
    WebSocketServerTest::SetUp();
    peer = talvik::test::NodePeer::client("tests/support/peers/ws-client-peer.js", {url()});
    ASSERT_EQ(peer->waitForLine("OPEN"), "OPEN");
    ASSERT_TRUE(waitForEvents(2)) << ::testing::PrintToString(names());
    ASSERT_EQ(names(), (std::vector<std::string>{"connected", "text(hello from ws)"}));
  }
  // Sends a text to the peer, which either takes it as a command or returns it unchanged.
  void say(const std::string& text) { client()->write(bytesOf(text), FrameOpCode::textFrame); }

  std::unique_ptr<talvik::test::NodePeer> peer;
};

TEST_F(WsClientTest, UpgradeMessagesAndFragments) {
  EXPECT_EQ(events[0].as<ServerEvent::Connected>()->headers.get("sec-websocket-version"), "13");
  say("round trip");
  EXPECT_EQ(peer->waitForLine("TEXT"), "TEXT round trip");
  // The bytes include 0 and values above 127, which would not survive being handled as a C string
  // or as text. The peer prints them in hex.
  client()->write(Data{0, 1, 254, 255}, FrameOpCode::binaryFrame);
  EXPECT_EQ(peer->waitForLine("BINARY"), "BINARY 0001feff");
  const std::string long_text(100'000, 'f');
  // Asks the peer to send the long text back in four fragments. The server must join them into one
  // Text event without the command prefix: two events from SetUp, two echoes and this one make
  // five.
  say("fragments:4:" + long_text);
  ASSERT_TRUE(waitForEvents(5)) << ::testing::PrintToString(names());
  EXPECT_EQ(names()[2], "text(round trip)");
  EXPECT_EQ(names()[3], "binary(4 bytes)");
  EXPECT_EQ(events[4].as<ServerEvent::Text>()->string, long_text);
}

TEST_F(WsClientTest, PingsBothWays) {
  // The peer answers this ping by itself, which is where the pong event comes from. The ping event
  // comes from the command below.
  client()->write(bytesOf("srv"), FrameOpCode::ping);
  EXPECT_EQ(peer->waitForLine("PING"), "PING srv");
  say("ping:cli");
  ASSERT_TRUE(waitForEvents(4)) << ::testing::PrintToString(names());
  // The test doesn't fix whether the pong or the peer's own ping is reported first. Both payloads,
  // "srv" and "cli", are three bytes long.
  EXPECT_THAT(names(),
              ::testing::UnorderedElementsAre("connected", "text(hello from ws)", "pong(3 bytes)", "ping(3 bytes)"));
}

TEST_F(WsClientTest, ClientCloseIsReadFromItsMaskedFrame) {
  // Makes the server's handler answer the close frame. It is switched on after SetUp, so the
  // greeting was not reflected.
  echo = true;
  say("close:4000:bye");
  // The line ends in a space because the reflected close frame carries no reason.
  EXPECT_EQ(peer->waitForLine("CLOSE"), "CLOSE 4000 ");
  ASSERT_TRUE(waitForEvents(3));
  EXPECT_EQ(names()[2], "disconnected(bye, 4000)");
  EXPECT_TRUE(waitForNoConnections());
  // Checked once the connection is gone: the end of the stream after a close frame must not be
  // told as a second disconnection.
  EXPECT_EQ(events.size(), 3u) << ::testing::PrintToString(names());
}

TEST_F(WsClientTest, ServerClose) {
  // `echo` stays false, so the handler doesn't answer the client's reply. The third event is that
  // reply, which repeats both code and reason.
  client()->write(closePayload(4002, "server bye"), FrameOpCode::connectionClose);
  EXPECT_EQ(peer->waitForLine("CLOSE"), "CLOSE 4002 server bye");
  ASSERT_TRUE(waitForEvents(3));
  EXPECT_EQ(names()[2], "disconnected(server bye, 4002)");
  EXPECT_TRUE(waitForNoConnections());
}

TEST_F(WsClientTest, VanishingPeer) {
  // The peer drops the connection without a close frame. Reason and code in the event are then the
  // server's own and not something the client sent.
  say("terminate");
  ASSERT_TRUE(waitForEvents(3));
  EXPECT_EQ(names()[2], "disconnected(Connection closed by peer, 8)");
  EXPECT_TRUE(waitForNoConnections());
}

// Connects the library's own WebSocket to the server. The client's events are collected in
// `recorder` and the server's in `events`, so a test can check both sides of one exchange.
class OwnClientTest : public WebSocketServerTest {
protected:
  void SetUp() override {
    WebSocketServerTest::SetUp();
    // Set before connect(), so that every message of this client is reflected unless a test turns
    // it off again.
    echo = true;
    socket = WebSocket::make(URLRequest(URL::parse(url()), 5.0));
    // Attached before connect(), so the Connected event can't be missed.
    recorder.attach(*socket);
    socket->connect();
    ASSERT_TRUE(recorder.waitFor<Event::Connected>()) << ::testing::PrintToString(recorder.events);
    // The two sides report the connection independently. client() needs the server's event, so the
    // client's alone is not enough.
    ASSERT_TRUE(waitForEvents(1));
  }

  std::shared_ptr<WebSocket> socket;
  test::EventRecorder recorder;
};

TEST_F(OwnClientTest, EchoesAndAcceptsTheUpgrade) {
  const auto& headers = recorder.last<Event::Connected>()->headers;
  EXPECT_EQ(headers.get("Upgrade"), "websocket");
  EXPECT_EQ(headers.get("Connection"), "Upgrade");
  // Longer than 65535 bytes, so its frame needs the 64-bit length field in both directions.
  const std::string big(200'000, 'b');
  socket->write("hello");
  socket->write(Data{9, 8, 7});
  socket->write(big);
  // The Connected event and three echoes.
  ASSERT_TRUE(recorder.waitForCount(4));
  EXPECT_EQ(recorder.events[1], Event::text("hello"));
  EXPECT_EQ(recorder.events[2], Event::binary(Data{9, 8, 7}));
  EXPECT_EQ(recorder.events[3], Event::text(big));
}

// One caller buffer, refilled once each write returns; the first message is
// more than the socket takes at once, so the others wait behind it.
TEST_F(OwnClientTest, WrittenViewsOfEveryHeaderSizeArriveIntactAndInOrder) {
  // The sizes sit on the borders of the frame header: 125 is the last length that fits the short
  // field, 126 and 65535 are the ends of the 16-bit field, and 65536 is the first that needs 64
  // bits. The first message has 3 MiB, and 0 covers an empty payload.
  const std::size_t sizes[] = {3 << 20, 0, 125, 126, 65535, 65536, 70000, 5};
  Data buffer;
  // A placeholder that keeps the indexes of both lists equal. The comparison starts at 1, since
  // the real event carries headers.
  std::vector<Event> expected{Event::connected({})};
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    buffer.resize(sizes[i]);
    // The content depends on the message and on the position. Message 2 starts at 62 and message 3
    // at 93, and the pattern repeats every 251 bytes rather than at a power of two, so swapped or
    // shifted blocks show up as a difference.
    for (std::size_t b = 0; b < buffer.size(); ++b) buffer[b] = static_cast<std::uint8_t>(i * 31 + b % 251);
    // Passes a view of `buffer`, which the next round overwrites. Any bytes not yet sent must have
    // been copied by the time write() returns.
    socket->write(std::span<const std::uint8_t>(buffer));
    expected.push_back(Event::binary(buffer));
  }
  ASSERT_TRUE(recorder.waitForCount(expected.size()));
  for (std::size_t i = 1; i < expected.size(); ++i) {
    // Compared as a bool, so a failure prints a short description and not megabytes of payload.
    EXPECT_TRUE(recorder.events[i] == expected[i]) << "message " << i - 1 << ": " << describe(recorder.events[i]);
  }
}

// Both messages reach the client before either is delivered, so they are
// handled as one burst; a handler that blocks there until the server has what
// it wrote must not wait for the burst to end.
TEST_F(OwnClientTest, AHandlerInsideABurstThatBlocksUntilItsWriteArrivesGetsIt) {
  // Otherwise "answer" would come back as a further text event and spoil the list of names.
  echo = false;
  bool arrived = false;
  // Replaces the recorder's handler, so it has to append to recorder.events itself or
  // waitForCount() would never be satisfied.
  socket->onEvent = [&, first = true](const Event& event) mutable {
    recorder.events.push_back(event);
    // exchange() returns true for the first text only. "two" is recorded and passes without
    // blocking.
    if (!event.is<Event::Text>() || !std::exchange(first, false)) return;
    socket->write("answer");
    // Gives up after 500 rounds of 10 ms, about five seconds, so a write that is stuck fails the
    // test and doesn't hang it.
    for (int i = 0; i < 500 && !arrived; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Uses the counter from the connection's thread, because `events` can't grow while this
      // handler occupies the main loop.
      arrived = textsHeard > 0;
    }
  };
  client()->write(bytesOf("one"), FrameOpCode::textFrame);
  client()->write(bytesOf("two"), FrameOpCode::textFrame);
  // A plain sleep and not waitUntil(): it keeps the main loop from delivering while both frames
  // come in.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(recorder.waitForCount(3));
  EXPECT_TRUE(arrived);
  EXPECT_EQ(recorder.names(), (std::vector<std::string>{"connected", "text(one)", "text(two)"}));
}

TEST_F(OwnClientTest, ClientClose) {
  // The close frame has a code but no reason. The server reflects it, and the client then ends as
  // cancelled.
  socket->disconnect(4001);
  ASSERT_TRUE(recorder.waitFor<Event::Cancelled>());
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(names()[1], "disconnected(, 4001)");
  EXPECT_TRUE(waitForNoConnections());
}

TEST_F(OwnClientTest, ServerCloseIsEchoed) {
  // The client answers the server's close frame on its own, and with `echo` on the handler would
  // answer that reply once more.
  echo = false;
  client()->write(closePayload(4003, "later"), FrameOpCode::connectionClose);
  ASSERT_TRUE(recorder.waitFor<Event::Cancelled>());
  EXPECT_EQ(recorder.names(), (std::vector<std::string>{"connected", "disconnected(later, 4003)", "cancelled"}));
  ASSERT_TRUE(waitForEvents(2));
  // The client's reply repeats the code but not the reason "later".
  EXPECT_EQ(names()[1], "disconnected(, 4003)");
  EXPECT_TRUE(waitForNoConnections());
}

TEST_F(OwnClientTest, VanishingClient) {
  // Ends the connection without a close frame, so the server reports it just as it does a vanished
  // `ws` peer.
  socket->forceDisconnect();
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(names()[1], "disconnected(Connection closed by peer, 8)");
  EXPECT_TRUE(waitForNoConnections());
}

TEST(WebSocketServerStartTest, AddressInUseIsAServerError) {
  // `first` must stay alive until the end of the test, because it holds the port that `second`
  // tries to take.
  auto first = WebSocketServer::make();
  ASSERT_EQ(first->start("127.0.0.1", 0), std::nullopt);
  const auto port = first->listeningPort();
  auto second = WebSocketServer::make();
  // The failure comes back as a value, and its message names the address and port that were asked
  // for.
  EXPECT_EQ(
      second->start("127.0.0.1", port),
      Error(WSError{ErrorType::serverError, "unable to start the listener at: 127.0.0.1:" + std::to_string(port), 0}));
}

// What a connection tells, owned apart from the test: the end of the stream
// that TearDown causes is told after the test object is gone.
struct HeardFromConnection : ConnectionDelegate {
  // Called on the connection's thread. It keeps the name only and not the event, which carries its
  // connection.
  void didReceive(ServerEvent event) override {
    std::lock_guard lock(mutex);
    seen.push_back(nameOf(event));
  }
  // Guards both lists below.
  std::mutex mutex;
  // What the delegate was told, as names.
  std::vector<std::string> seen;
  // What the connection's own event handler was given. Protocol and upgrade errors show up here
  // and not in `seen`.
  std::vector<ConnectionEvent> own;
};

// One connection on one end of a socket pair; the test writes the client's bytes.
class ServerConnectionTest : public ::testing::Test {
protected:
  void SetUp() override {
    int pair[2];
    // Both ends are non-blocking, so send() and the receive functions have to poll. pair[0] is
    // handed to the connection and the fixture keeps pair[1].
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
    peer = pair[1];
    connection = ServerConnection::make(std::weak_ptr<ConnectionDelegate>(heard));
    // Captures the shared pointer by value, so the record outlives the fixture for as long as the
    // handler exists. Capturing `this` would not give that.
    connection->setOnEvent([heard = heard](const ConnectionEvent& event) {
      std::lock_guard lock(heard->mutex);
      heard->own.push_back(event);
    });
    connection->start(pair[0]);
  }
  // Closes the client's end only, which the server sees as the end of the stream.
  void TearDown() override { ::close(peer); }
  // Waits while the socket is full; stops where the server has closed its end.
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      // Without MSG_NOSIGNAL, writing to an end that the server has closed would raise SIGPIPE and
      // kill the test process.
      const auto sent = ::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd writable{peer, POLLOUT, 0};
        ASSERT_GT(::poll(&writable, 1, 5000), 0) << "the server stopped reading";
        continue;
      }
      // Not a test failure: the protocol error tests send bytes that the server may never take.
      if (sent <= 0) return;
      // The socket may accept only a part, so the loop goes on with the rest.
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }
  void send(const Data& bytes) { send(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())); }
  // Reads up to the blank line that ends an HTTP response head. After five seconds of silence or
  // at the end of the stream it returns what it has, so the caller must check the content.
  std::string receive() {
    std::string text;
    pollfd wanted{peer, POLLIN, 0};
    while (::poll(&wanted, 1, 5000) > 0) {
      char buffer[4096];
      const auto count = ::read(peer, buffer, sizeof buffer);
      if (count <= 0) break;
      text.append(buffer, static_cast<std::size_t>(count));
      // Searches all the text so far, because the blank line may be split over two reads.
      if (text.find("\r\n\r\n") != std::string::npos) break;
    }
    return text;
  }
  // The frames `bytes` end in a protocol error: the server closes with its
  // code and reads nothing behind it.
  void expectProtocolClose(Data bytes, const std::string& message, std::uint16_t code);
  // Holds the mutex during each check, so `done` must read the lists without locking. The lock is
  // free again on return, and tests take it themselves before reading further.
  bool waitFor(const std::function<bool()>& done) {
    return waitUntil([&] {
      std::lock_guard lock(mutex);
      return done();
    });
  }

  std::shared_ptr<HeardFromConnection> heard = std::make_shared<HeardFromConnection>();
  std::shared_ptr<ServerConnection> connection;
  int peer = -1;
  // These references are bound in declaration order, so they must stay below `heard`.
  std::mutex& mutex = heard->mutex;
  std::vector<std::string>& seen = heard->seen;
  std::vector<ConnectionEvent>& own = heard->own;
};

const char* upgradeRequest =
    "GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

TEST_F(ServerConnectionTest, RequestInTwoChunksGetsOneConformingResponse) {
  const std::string request = upgradeRequest;
  // The first 40 bytes end inside a header name, after "Upg", so the server has to keep an
  // incomplete head until the rest comes.
  send(std::string_view(request).substr(0, 40));
  send(std::string_view(request).substr(40));
  const std::string response = receive();
  EXPECT_THAT(response, ::testing::StartsWith("HTTP/1.1 101 "));
  EXPECT_THAT(response, ::testing::HasSubstr("Upgrade: websocket\r\n"));
  EXPECT_THAT(response, ::testing::HasSubstr("Connection: Upgrade\r\n"));
  // The accept value that RFC 6455 gives for the sample key used in the request.
  EXPECT_THAT(response, ::testing::HasSubstr("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"));
  // The response can be readable before the handler has stored its event, so this has to wait
  // separately.
  ASSERT_TRUE(waitFor([&] { return !own.empty(); }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen, (std::vector<std::string>{"connected"}));
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].as<ConnectionEvent::Connected>()->headers.get("Sec-WebSocket-Key"), "dGhlIHNhbXBsZSBub25jZQ==");
}

TEST_F(ServerConnectionTest, RequestsThatAreNoUpgrade) {
  // Fails for its method although it has a key. The next request has the right method but no key
  // or upgrade headers. Each is reported by itself, so the first error doesn't stop the reading.
  send("POST /chat HTTP/1.1\r\nHost: h\r\nSec-WebSocket-Key: a\r\n\r\n");
  send("GET /chat HTTP/1.1\r\nHost: h\r\n\r\n");
  ASSERT_TRUE(waitFor([&] { return own.size() >= 2; }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(own[0], ConnectionEvent{ConnectionEvent::ErrorCase{HTTPUpgradeError::invalidData()}});
  EXPECT_EQ(own[1], ConnectionEvent{ConnectionEvent::ErrorCase{HTTPUpgradeError::invalidData()}});
  EXPECT_TRUE(seen.empty());
}

TEST_F(ServerConnectionTest, MaskedCloseFrameAndWhatFollowsItAreOneDisconnection) {
  send(upgradeRequest);
  receive();
  // A client's close frame: masked, code 4000, reason "bye".
  send(test::hex("88 85 01 02 03 04"));
  // The header above reads: 88 is a final close frame, 85 is the mask bit with a length of 5, then
  // come the four key bytes repeated here.
  const Data key{0x01, 0x02, 0x03, 0x04};
  Data masked = closePayload(4000, "bye");
  // Masking is XOR with the key repeated every four bytes. Code 4000 is 0F A0, which becomes 0E
  // A2, and the fifth byte uses key[0] again.
  for (std::size_t i = 0; i < masked.size(); ++i) masked[i] ^= key[i % 4];
  const Data behind =
      std::make_shared<WSFramer>(false)->createWriteFrame(FrameOpCode::textFrame, bytesOf("after"), false);
  // Sent together with the close payload, so the text frame can already be in the server's buffer
  // when it handles the close.
  masked.insert(masked.end(), behind.begin(), behind.end());
  send(masked);
  ::shutdown(peer, SHUT_WR);
  ASSERT_TRUE(waitFor([&] { return seen.size() >= 2; }));
  // Neither a frame nor the end of the stream behind the close frame adds anything (a bounded look).
  EXPECT_FALSE(waitUntil(
      [&] {
        std::lock_guard lock(mutex);
        return seen.size() > 2;
      },
      0.5));
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen, (std::vector<std::string>{"connected", "disconnected(bye, 4000)"}));
  // This connection does no decompression.
  EXPECT_EQ(connection->decompress(bytesOf("x"), true), std::nullopt);
}

// Reads what the server sends until it closes the socket.
std::string receiveUntilClosed(int peer) {
  // Unlike receive(), this doesn't stop at a blank line. Comparing its result exactly also shows
  // that nothing else was sent before the end.
  std::string text;
  pollfd wanted{peer, POLLIN, 0};
  while (::poll(&wanted, 1, 5000) > 0) {
    char buffer[4096];
    const auto count = ::read(peer, buffer, sizeof buffer);
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  return text;
}

// A framer made with false writes as a client does, that is, with a mask.
Data maskedFrame(FrameOpCode opcode, const Data& payload) {
  return std::make_shared<WSFramer>(false)->createWriteFrame(opcode, payload, false);
}

struct ProtocolErrorCase {
  // Becomes the last part of the test's name, so it must be unique and alphanumeric.
  const char* name;
  Data frame;
  std::string message;
  // 1002 is the protocol error code of WebSocket; cases with another code set it themselves.
  std::uint16_t code = 1002;
};

class ServerProtocolErrorTest : public ServerConnectionTest, public ::testing::WithParamInterface<ProtocolErrorCase> {};

void ServerConnectionTest::expectProtocolClose(Data bytes, const std::string& message, std::uint16_t code) {
  // In place before the first byte is sent, so the console line of the cancelled connection is
  // caught.
  platform::ConsoleCapture console;
  send(upgradeRequest);
  receive();
  // A valid frame behind the broken one. If the server read on, it would add another event.
  const Data behind = maskedFrame(FrameOpCode::textFrame, bytesOf("after"));
  bytes.insert(bytes.end(), behind.begin(), behind.end());
  send(bytes);
  // A close frame with the error's code, then the end of the stream.
  const char closeFrame[] = {'\x88', '\x02', static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  EXPECT_EQ(receiveUntilClosed(peer), std::string(closeFrame, 4));
  // Connected, the error and the disconnection, in that order. The next wait looks for a fourth
  // for 0.3 seconds.
  ASSERT_TRUE(waitFor([&] { return own.size() >= 3; }));
  EXPECT_FALSE(waitUntil(
      [&] {
        std::lock_guard lock(mutex);
        return own.size() > 3;
      },
      0.3));
  EXPECT_TRUE(waitUntil([&] { return console.contains("server connection cancelled!"); }));
  // Taken only after the last wait, because the checks above lock the same mutex.
  std::lock_guard lock(mutex);
  const WSError error{ErrorType::protocolError, message, code};
  EXPECT_EQ(own[1], ConnectionEvent{ConnectionEvent::ErrorCase{error}});
  EXPECT_EQ(own[2], (ConnectionEvent{ConnectionEvent::Disconnected{message, code}}));
  EXPECT_EQ(seen,
            (std::vector<std::string>{"connected", "disconnected(" + message + ", " + std::to_string(code) + ")"}));
}

TEST_P(ServerProtocolErrorTest, ClosesWithItsCodeAndReadsNothingBehindIt) {
  expectProtocolClose(GetParam().frame, GetParam().message, GetParam().code);
}

// A masked frame whose key is all zeros, so the payload reads as it is.
Data fragment(FrameOpCode opcode, std::size_t size, bool fin) {
  // The top bit of the first byte marks the last fragment. In the second byte, 0x80 says that a
  // key follows and 127 that the length is in the next eight bytes.
  Data bytes{static_cast<std::uint8_t>((fin ? 0x80 : 0x00) | rawValue(opcode)), 0x80 | 127};
  // Writes the length with the highest byte first: 1 MiB is 0x100000 and gives 00 00 00 00 00 10
  // 00 00.
  for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(size >> shift));
  bytes.insert(bytes.end(), 4, 0x00);
  bytes.insert(bytes.end(), size, 'a');
  return bytes;
}

// Each fragment is well within the frame cap; the message they make is not.
TEST_F(ServerConnectionTest, MessageOfManyFragmentsAboveTheCapClosesWith1009) {
  constexpr std::size_t mebibyte = 1024 * 1024;
  Data bytes = fragment(FrameOpCode::binaryFrame, mebibyte, false);
  // One opening fragment and sixteen continuations make 17 MiB. Sixteen of them reach the cap of
  // 16777216 bytes exactly, and the last one, the only one marked final, goes beyond it.
  for (int i = 1; i < 17; ++i)
    bytes = test::concat(std::move(bytes), fragment(FrameOpCode::continueFrame, mebibyte, i == 16));
  expectProtocolClose(std::move(bytes), "message is longer than the maximum of 16777216 bytes", 1009);
}

// In the unmasked cases the length byte 02 lacks the mask bit. C0 80 is an overlong form that
// UTF-8 forbids, and 03 ED is 1005, a code that must not appear in a frame.
INSTANTIATE_TEST_SUITE_P(
    Frames, ServerProtocolErrorTest,
    ::testing::Values(ProtocolErrorCase{"UnmaskedText", test::hex("81 02 6869"), "client frames must be masked"},
                      ProtocolErrorCase{"UnmaskedClose", test::hex("88 02 03e8"), "client frames must be masked"},
                      ProtocolErrorCase{"ContinuationFirst", maskedFrame(FrameOpCode::continueFrame, bytesOf("hi")),
                                        "first frame can't be a continue frame"},
                      ProtocolErrorCase{"TextNotUtf8", maskedFrame(FrameOpCode::textFrame, {0xC0, 0x80}),
                                        "not valid UTF-8 data", 1007},
                      ProtocolErrorCase{"CloseWithAReservedCode",
                                        maskedFrame(FrameOpCode::connectionClose, {0x03, 0xED}),
                                        "invalid close code: 1005"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ServerConnectionTest, TransportEndsAreConsoleLines) {
  platform::ConsoleCapture console;
  // Called directly, since a real transport failure is hard to bring about on a socket pair.
  connection->connectionChanged(ConnectionState::cancelled());
  // Without an error of its own, the line shows the default WSError with code 0.
  connection->connectionChanged(ConnectionState::failed(std::nullopt));
  EXPECT_THAT(console.lines(),
              ::testing::ElementsAre("server connection cancelled!",
                                     "server connection error: WSError(type: protocolError, message: \"default error, "
                                     "no extra data\", code: 0)"));
}

}  // namespace
}  // namespace websocket
