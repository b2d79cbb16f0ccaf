// The stream transport on its own and under the engine, against the `ws` server
// and against bare sockets that never answer or never read.
#include <gmock/gmock.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/dispatch/Queue.hpp"
#include "platform/net/io/ServerTrust.hpp"
#include "tests/support/NodePeer.hpp"
#include "tests/support/TestCertificates.hpp"
#include "tests/websocket/EventRecorder.hpp"
#include "websocket/FoundationSecurity.hpp"
#include "websocket/FoundationTransport.hpp"
#include "websocket/WSEngine.hpp"

namespace websocket {
namespace {

using test::waitUntil;
using Event = WebSocketEvent;

// The states a transport reported, collected on the main loop.
class StateRecorder : public TransportEventClient, public std::enable_shared_from_this<StateRecorder> {
public:
  // Hands the state to the main loop, whatever thread it was reported on. The fields are then
  // touched only while a test runs that loop, so they need no lock and don't change between two
  // waits. The recorder must be owned by a shared_ptr, or the weak pointer is empty and the state
  // is lost.
  void connectionChanged(ConnectionState state) override {
    // A state may still come in after its test has ended.
    platform::dispatch::Queue::main()->async([weak = weak_from_this(), state] {
      if (auto self = weak.lock()) self->record(state);
    });
  }
  // Received data goes to the byte buffer and not to the states, so the tests can count states
  // without knowing in how many reads the data came.
  void record(const ConnectionState& state) {
    if (auto* received = state.as<ConnectionState::Receive>()) {
      bytes.insert(bytes.end(), received->data.begin(), received->data.end());
      largestRead = std::max(largestRead, received->data.size());
    } else {
      states.push_back(state);
    }
  }
  // Counts all states since the recorder was made, not the new ones. To wait for one more, pass
  // the earlier size plus one.
  bool waitForStates(std::size_t count, double seconds = 10.0) {
    return waitUntil([&] { return states.size() >= count; }, seconds);
  }
  std::vector<ConnectionState> states;
  Data bytes;
  std::size_t largestRead = 0;
};

// A listening socket on 127.0.0.1 that never accepts: connects succeed, nothing answers.
class SilentListener {
public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the kernel picks a free one at bind; getsockname reads it back
    // below. Tests can then run side by side without a fixed port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  // Takes the first waiting connection and closes it at once.
  void hangUpOnTheFirst() {
    // Blocks until a connection waits, so call it after a connect has been reported. The kernel
    // completes connections for the listen queue by itself, which is why a client may already
    // count as connected here.
    const int accepted = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted >= 0) ::close(accepted);
  }
  std::string url(const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + "/";
  }

private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// The result is dereferenced unchecked, so the text must be one that parses. "ws:/no-host" does:
// it lacks a host, but is still a URL.
URL urlOf(const std::string& text) { return *URL::parse(text); }

// Registers the recorder before any connect, so that the first state can't be missed. The default
// write time-out is replaced in the one test that waits for it.
std::shared_ptr<FoundationTransport> transportWith(
    std::shared_ptr<StateRecorder> recorder, FoundationTransport::SocketConfiguration options = nullptr,
    std::chrono::milliseconds writeTimeout = FoundationTransport::defaultWriteTimeout) {
  auto transport = FoundationTransport::make(std::move(options), writeTimeout);
  transport->registerDelegate(recorder);
  return transport;
}

// One server process serves the whole suite, as starting it for each test would be slow. Tests
// must therefore not rely on it being fresh.
class FoundationTransportPeerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { peer = std::make_unique<talvik::test::NodePeer>("tests/support/peers/ws-peer.js"); }
  static void TearDownTestSuite() { peer.reset(); }
  static std::unique_ptr<talvik::test::NodePeer> peer;
};

std::unique_ptr<talvik::test::NodePeer> FoundationTransportPeerTest::peer;

TEST_F(FoundationTransportPeerTest, EngineEchoesClosesAndConnectsAgain) {
  // Starts at -1, which is no valid descriptor, so a value of 0 or more later shows that the
  // configuration callback ran. It is atomic because the callback need not run on the test's
  // thread.
  std::atomic<int> configured{-1};
  auto transport = FoundationTransport::make([&](int socket) {
    // A small send buffer makes large writes take many steps.
    int size = 4096;
    ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    configured = socket;
  });
  auto socket = WebSocket::make(URLRequest(URL::parse(peer->url("/echo")), 5.0), std::make_shared<WSEngine>(transport));
  test::EventRecorder recorder;
  recorder.attach(*socket);
  socket->connect();
  ASSERT_TRUE(recorder.waitFor<Event::Connected>()) << ::testing::PrintToString(recorder.events);
  EXPECT_GE(configured, 0);
  EXPECT_FALSE(transport->usingTLS());

  std::string large(300'000, ' ');
  // A repeating alphabet instead of a single letter, so that a piece lost or swapped between the
  // partial writes shows in the echo.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 26);
  std::atomic<int> completions{0};
  socket->write(large, [&] { ++completions; });
  // Queued right behind the large text. The echoes must come back in the same order, as events 1
  // and 2 after `connected`, so the small message may not slip in between the steps of the large
  // one.
  socket->write(Data{1, 2, 3}, [&] { ++completions; });
  ASSERT_TRUE(recorder.waitForCount(3));
  // Compared inside EXPECT_TRUE so that a failure doesn't print 300,000 letters twice.
  EXPECT_TRUE(recorder.events[1] == Event::text(large));
  EXPECT_EQ(recorder.events[2], Event::binary(Data{1, 2, 3}));
  EXPECT_EQ(completions, 2);

  socket->disconnect();
  // The cancellation has to be seen before the next connect; otherwise it could be taken for the
  // end of the new connection.
  ASSERT_TRUE(recorder.waitFor<Event::Cancelled>());
  socket->connect();
  // Describes the events after the first few for a failure message. Passing 3 skips `connected`
  // and the two echoes, the large text among them; those three events are there because the test
  // has waited for them.
  const auto since = [&](std::size_t first) {
    const auto names = recorder.names();
    return ::testing::PrintToString(std::vector<std::string>(names.begin() + first, names.end()));
  };
  // The recorder counts from the start, so the second connection is the one that brings the count
  // to 2. The same holds for the second text below.
  ASSERT_TRUE(recorder.waitFor<Event::Connected>(2)) << since(3);
  socket->write("again");
  ASSERT_TRUE(recorder.waitFor<Event::Text>(2)) << since(3);
}

TEST_F(FoundationTransportPeerTest, ReadsComeInChunksOfAtMost4096Bytes) {
  auto recorder = std::make_shared<StateRecorder>();
  auto transport = transportWith(recorder);
  transport->connect(urlOf(peer->url("/big?size=50000")), 5.0, nullptr);
  ASSERT_TRUE(recorder->waitForStates(1));
  EXPECT_EQ(recorder->states[0], ConnectionState::connected());
  // No engine takes part here, so the test sends the upgrade request itself; the server's reply
  // and its frames then arrive as raw bytes.
  const std::string upgrade =
      "GET /big?size=50000 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  // The outer optional tells whether the callback ran, the inner one whether it brought an error.
  // It is read right after the call, so the write must finish before it returns.
  std::optional<std::optional<Error>> written;
  transport->write(toData(upgrade), [&](std::optional<Error> error) { written = error; });
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, std::nullopt);
  // The buffer holds the handshake reply and the frame header too, so the total goes past the
  // 50,000 bytes of payload.
  ASSERT_TRUE(waitUntil([&] { return recorder->bytes.size() > 50'000; }));
  EXPECT_LE(recorder->largestRead, 4096u);

  transport->disconnect();
  ASSERT_TRUE(recorder->waitForStates(2));
  EXPECT_EQ(recorder->states[1], ConnectionState::cancelled());
  std::optional<std::optional<Error>> late;
  // A write after the end must still call back, at once and with an error; a caller that waits for
  // its completion would otherwise hang.
  transport->write(toData("late"), [&](std::optional<Error> error) { late = error; });
  ASSERT_TRUE(late.has_value());
  EXPECT_EQ(*late, Error(FoundationTransportError::invalidOutputStream()));
}

TEST(FoundationTransportTest, URLWithoutHostIsAnInvalidRequestAtOnce) {
  auto recorder = std::make_shared<StateRecorder>();
  auto transport = transportWith(recorder);
  transport->connect(urlOf("ws:/no-host"), 5.0, nullptr);
  ASSERT_TRUE(recorder->waitForStates(1));
  EXPECT_EQ(recorder->states[0], ConnectionState::failed(FoundationTransportError::invalidRequest()));
}

TEST(FoundationTransportTest, ServerThatNeverFinishesTheHandshakeTimesOutOnce) {
  SilentListener listener;
  auto recorder = std::make_shared<StateRecorder>();
  auto transport = transportWith(recorder);
  // Over wss the TCP connect succeeds, but nobody answers the TLS handshake, so `connected` can't
  // be reported and the 0.3 seconds run out.
  transport->connect(urlOf(listener.url("wss")), 0.3, nullptr);
  ASSERT_TRUE(recorder->waitForStates(1));
  EXPECT_EQ(recorder->states[0], ConnectionState::failed(FoundationTransportError::timeout()));
  // True although the handshake did not complete: the answer doesn't wait for a finished TLS
  // session.
  EXPECT_TRUE(transport->usingTLS());
}

// Reduces a state to a word, so that whole sequences can be compared and printed. The error inside
// a failure is left out; a state of another kind becomes "other", which no case expects.
std::string kindOf(const ConnectionState& state) {
  if (state == ConnectionState::connected()) return "connected";
  if (state == ConnectionState::cancelled()) return "cancelled";
  if (state.as<ConnectionState::Failed>()) return "failed";
  return "other";
}

// Every connect ends in one `cancelled`: the engine waits for it after its
// disconnect, and takes a second one as the end of the connection that follows.
enum class Step { connect, connectToNoHost, peerHangsUp, disconnect };

struct OneEndCase {
  std::string name;
  std::vector<Step> steps;
  std::vector<std::string> states;  // before the closing connect's `connected`
};

// Found by the test library through the namespace of its argument; failures then show the case's
// name instead of raw bytes.
void PrintTo(const OneEndCase& c, std::ostream* out) { *out << c.name; }

class OneEndTest : public ::testing::TestWithParam<OneEndCase> {};

TEST_P(OneEndTest, EachConnectEndsInOneCancelled) {
  SilentListener listener;
  auto recorder = std::make_shared<StateRecorder>();
  auto transport = transportWith(recorder);
  for (const Step step : GetParam().steps) {
    // Taken before the step. States are added only while the main loop runs, so the count is still
    // exact when the wait below asks for one more.
    const auto before = recorder->states.size();
    switch (step) {
      case Step::connect: transport->connect(urlOf(listener.url("ws")), 5.0, nullptr); break;
      case Step::connectToNoHost: transport->connect(urlOf("ws:/no-host"), 5.0, nullptr); break;
      case Step::peerHangsUp: listener.hangUpOnTheFirst(); break;
      // Skips the wait, since a disconnect after the end brings no new state and the wait would
      // run into its time-out. In the cases below, only another disconnect follows one: a step
      // that waits could be satisfied by the `cancelled` of the disconnect before it.
      case Step::disconnect: transport->disconnect(); continue;
    }
    ASSERT_TRUE(recorder->waitForStates(before + 1));
  }
  // A late `cancelled` would come before this connect's `connected`.
  transport->connect(urlOf(listener.url("ws")), 5.0, nullptr);
  auto expected = GetParam().states;
  expected.push_back("connected");
  // Waits for the number of `connected` and not for the number of states, so a surplus `cancelled`
  // that came earlier is in the list when it is compared. For DisconnectTwice the expected list is
  // connected, cancelled, connected, which makes 2; for a lone connect to no host it is 1.
  const auto connects = std::count(expected.begin(), expected.end(), "connected");
  ASSERT_TRUE(waitUntil([&] {
    return std::count(recorder->states.begin(), recorder->states.end(), ConnectionState::connected()) >= connects;
  }));
  std::vector<std::string> kinds;
  for (const auto& state : recorder->states) kinds.push_back(kindOf(state));
  EXPECT_EQ(kinds, expected);
  transport->disconnect();
}

// In the third case the failed connect counts as a connect of its own: the hang-up gives the first
// `cancelled`, `failed` doesn't end anything by itself, and the disconnect gives the second
// `cancelled`.
INSTANTIATE_TEST_SUITE_P(
    FoundationTransportTest, OneEndTest,
    ::testing::Values(
        // The engine decided to disconnect just before it heard that the peer hung up.
        OneEndCase{"DisconnectAfterThePeerHungUp",
                   {Step::connect, Step::peerHangsUp, Step::disconnect},
                   {"connected", "cancelled"}},
        OneEndCase{
            "DisconnectAfterAConnectToNoHost", {Step::connectToNoHost, Step::disconnect}, {"failed", "cancelled"}},
        OneEndCase{"ConnectToNoHostAfterThePeerHungUp",
                   {Step::connect, Step::peerHangsUp, Step::connectToNoHost, Step::disconnect},
                   {"connected", "cancelled", "failed", "cancelled"}},
        OneEndCase{"DisconnectTwice", {Step::connect, Step::disconnect, Step::disconnect}, {"connected", "cancelled"}}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(FoundationTransportTest, WriteToAPeerThatNeverReadsWaitsThenTimesOut) {
  SilentListener listener;
  auto recorder = std::make_shared<StateRecorder>();
  auto transport = transportWith(
      recorder,
      [](int socket) {
        // A small send buffer fills quickly, so the write soon has to wait for a peer that takes
        // nothing out.
        int size = 4096;
        ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
      },
      std::chrono::milliseconds(300));
  transport->connect(urlOf(listener.url("ws")), 5.0, nullptr);
  ASSERT_TRUE(recorder->waitForStates(1));
  ASSERT_EQ(recorder->states[0], ConnectionState::connected());
  // A plain int is enough, because the callback has run before write returns. Counting the calls
  // catches a time-out that is reported twice.
  int calls = 0;
  std::optional<Error> result;
  const auto started = std::chrono::steady_clock::now();
  // 20 MB are far more than the kernel buffers for a peer that doesn't read, so the write can't
  // complete.
  transport->write(Data(20'000'000, 'w'), [&](std::optional<Error> error) {
    ++calls;
    result = error;
  });
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(result, Error(FoundationTransportError::timeout()));
  // Shows that the write did wait and didn't give up when the buffer was first full. The bound is
  // a little below the 300 ms to allow for timer slack; there is no upper bound, as a loaded
  // machine may take longer.
  EXPECT_GE(took, std::chrono::milliseconds(250));
}

class FoundationTransportTLSTest : public ::testing::Test {
protected:
  // The certificates come first because the server is started with the paths of their files; the
  // teardown goes the other way round.
  static void SetUpTestSuite() {
    certificates = std::make_unique<talvik::test::TestCertificates>();
    peer = std::make_unique<talvik::test::NodePeer>(
        "tests/support/peers/ws-peer.js",
        std::vector<std::string>{"--tls", certificates->certificateFile(), certificates->keyFile()});
  }
  static void TearDownTestSuite() {
    peer.reset();
    certificates.reset();
  }
  // The extra CA file is a setting of the whole process. Left in place, it would make the server
  // trusted in later tests, and the refusal by the trust store would not happen.
  void TearDown() override { platform::net::ServerTrust::setExtraCAFile(std::nullopt); }

  static std::unique_ptr<talvik::test::TestCertificates> certificates;
  static std::unique_ptr<talvik::test::NodePeer> peer;
};

std::unique_ptr<talvik::test::TestCertificates> FoundationTransportTLSTest::certificates;
std::unique_ptr<talvik::test::NodePeer> FoundationTransportTLSTest::peer;

TEST_F(FoundationTransportTLSTest, EngineEchoesOverTLSWithTheTrustedCA) {
  platform::net::ServerTrust::setExtraCAFile(certificates->caFile());
  auto transport = FoundationTransport::make(nullptr);
  auto socket = WebSocket::make(URLRequest(URL::parse(peer->url("/echo", true, "localhost")), 5.0),
                                std::make_shared<WSEngine>(transport));
  test::EventRecorder recorder;
  recorder.attach(*socket);
  socket->connect();
  ASSERT_TRUE(recorder.waitFor<Event::Connected>()) << ::testing::PrintToString(recorder.events);
  EXPECT_TRUE(transport->usingTLS());
  // Longer than 65,535 bytes, so the frame needs the 64-bit length field, and longer than one TLS
  // record can hold.
  const std::string text(70'000, 't');
  socket->write(text);
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
  EXPECT_EQ(recorder.last<Event::Text>()->string.size(), text.size());
}

TEST_F(FoundationTransportTLSTest, RefusalsAreReportedOnceWithoutALaterTimeout) {
  struct Case {
    const char* name;
    std::shared_ptr<CertificatePinning> pinner;
  };
  // The chain is refused in two ways: by a pinner that says no, and, without a pinner, by the
  // trust store, which doesn't know the test CA because no extra CA file is set.
  for (const auto& c : {Case{"pinner", std::make_shared<FoundationSecurity>(false)}, Case{"trust store", nullptr}}) {
    auto recorder = std::make_shared<StateRecorder>();
    auto transport = transportWith(recorder);
    // Long enough for a refusal on a slow sanitizer build, short enough to wait past.
    transport->connect(urlOf(peer->url("/echo", true, "localhost")), 1.5, c.pinner);
    ASSERT_TRUE(recorder->waitForStates(1)) << c.name;
    const auto* failed = recorder->states[0].as<ConnectionState::Failed>();
    ASSERT_TRUE(failed && failed->error) << c.name;
    EXPECT_TRUE(std::holds_alternative<NetworkError>(*failed->error)) << c.name;
    // Well past the time-out, still the one report.
    EXPECT_FALSE(recorder->waitForStates(2, 2.0)) << c.name;
  }
}

TEST_F(FoundationTransportTLSTest, PinnerThatAllowsSelfSignedAcceptsAnyChain) {
  auto recorder = std::make_shared<StateRecorder>();
  auto transport = transportWith(recorder);
  // No extra CA file is set, so the trust store would refuse this server; the pinner's verdict
  // takes its place.
  transport->connect(urlOf(peer->url("/echo", true, "127.0.0.1")), 5.0, std::make_shared<FoundationSecurity>(true));
  ASSERT_TRUE(recorder->waitForStates(1));
  EXPECT_EQ(recorder->states[0], ConnectionState::connected());
}

}  // namespace
}  // namespace websocket
