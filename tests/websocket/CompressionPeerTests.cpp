// permessage-deflate against the `ws` server, whose zlib use is independent of ours.
#include <gmock/gmock.h>

#include "tests/support/NodePeer.hpp"
#include "tests/websocket/EventRecorder.hpp"
#include "websocket/WSCompression.hpp"

namespace websocket {
namespace {

using test::EventRecorder;
using Event = WebSocketEvent;

// One set of negotiated parameters. The server's bits and reset flag govern what our side
// decompresses, the client's govern what it compresses.
struct DeflateCase {
  const char* name;
  int serverBits;
  int clientBits;
  bool serverReset;
  bool clientReset;
};

// Reset flags appear in the query only when set; leaving one out asks the peer for a kept context.
std::string query(const DeflateCase& c) {
  std::string text = "serverBits=" + std::to_string(c.serverBits) + "&clientBits=" + std::to_string(c.clientBits);
  if (c.serverReset) text += "&serverReset=1";
  if (c.clientReset) text += "&clientReset=1";
  return text;
}

// Words drawn without a pattern, so that repeats inside the window matter.
std::string chatText(std::size_t size, std::uint32_t seed) {
  static const char* words[] = {"hello", "agent", "order", "parcel", "refund", "thanks", "please", "status", "chat"};
  std::string text;
  while (text.size() < size) {
    // The unsigned arithmetic wraps, so a seed gives the same text on every run and a test can
    // rebuild the expected text. The word is picked from the upper bits, as the low bits of such a
    // generator repeat in short cycles.
    seed = seed * 1103515245u + 12345u;
    text += words[(seed >> 16) % 9];
    text += ' ';
  }
  // The loop overshoots by part of a word; this cuts the text to the exact size.
  text.resize(size);
  return text;
}

class CompressionPeerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { peer = std::make_unique<talvik::test::NodePeer>("tests/support/peers/ws-peer.js"); }
  static void TearDownTestSuite() { peer.reset(); }

  // Each connection gets its own compression object, since the negotiated window sizes and
  // contexts are kept in it.
  void open(const std::string& path) {
    compression = std::make_shared<WSCompression>();
    socket = WebSocket::make(URLRequest(URL::parse(peer->url(path)), 5.0), nullptr, compression);
    recorder.attach(*socket);
    socket->connect();
    ASSERT_TRUE(recorder.waitFor<Event::Connected>()) << ::testing::PrintToString(recorder.events);
  }
  // The index counts all recorded events. Connected is number 0, so the first message is number 1.
  void expectText(std::size_t index, const std::string& text) {
    ASSERT_TRUE(recorder.waitForCount(index + 1)) << ::testing::PrintToString(recorder.events);
    const auto* received = recorder.events[index].as<Event::Text>();
    ASSERT_TRUE(received) << describe(recorder.events[index]);
    EXPECT_EQ(received->string.size(), text.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of up to 70,000
    // characters.
    EXPECT_TRUE(received->string == text);
  }

  static std::unique_ptr<talvik::test::NodePeer> peer;
  std::shared_ptr<WSCompression> compression;
  std::shared_ptr<WebSocket> socket;
  EventRecorder recorder;
};

std::unique_ptr<talvik::test::NodePeer> CompressionPeerTest::peer;

class DeflateParametersTest : public CompressionPeerTest, public ::testing::WithParamInterface<DeflateCase> {};

TEST_P(DeflateParametersTest, EchoesWholeAndFragmentedMessages) {
  const auto& c = GetParam();
  open("/deflate?" + query(c));
  const auto* extensions = recorder.last<Event::Connected>()->headers.find("Sec-WebSocket-Extensions");
  ASSERT_TRUE(extensions);
  EXPECT_THAT(*extensions, ::testing::HasSubstr("server_max_window_bits=" + std::to_string(c.serverBits)));
  EXPECT_EQ(compression->decompressorWindowBits(), c.serverBits);
  EXPECT_EQ(compression->compressorWindowBits(), c.clientBits);
  // The take-over values follow the reset flags: they are expected to be true where the context is
  // reset after each message.
  EXPECT_EQ(compression->decompressorTakeOver(), c.serverReset);
  EXPECT_EQ(compression->compressorTakeOver(), c.clientReset);

  // Larger than every window, sent twice so that the second leans on the first
  // unless the context is reset.
  const std::string big = chatText(70'000, static_cast<std::uint32_t>(c.serverBits * 100 + c.clientBits));
  const Data binary(5'000, 0x5A);
  socket->write(big);
  socket->write(big);
  socket->write(binary);
  // The prefix tells the peer how many fragments to answer in and is not part of the echoed text.
  socket->write("fragments:4:" + big);
  socket->write("fragments:3:" + chatText(2'000, 7));
  socket->write("short");
  expectText(1, big);
  expectText(2, big);
  ASSERT_TRUE(recorder.waitForCount(4));
  EXPECT_EQ(recorder.events[3], Event::binary(binary));
  expectText(4, big);
  expectText(5, chatText(2'000, 7));
  expectText(6, "short");
  socket->disconnect();
  ASSERT_TRUE(recorder.waitFor<Event::Cancelled>());
  // Connected, six echoes and Cancelled make eight, so an extra or split message would be noticed.
  EXPECT_EQ(recorder.events.size(), 8u) << ::testing::PrintToString(recorder.names());
}

INSTANTIATE_TEST_SUITE_P(
    Peer, DeflateParametersTest,
    ::testing::Values(DeflateCase{"Defaults", 15, 15, false, false}, DeflateCase{"Small", 9, 9, false, false},
                      DeflateCase{"ServerResets", 10, 14, true, false},
                      DeflateCase{"ClientResets", 11, 13, false, true}, DeflateCase{"BothReset", 12, 9, true, true},
                      DeflateCase{"Mixed", 14, 10, true, false}, DeflateCase{"MixedOther", 13, 11, false, true},
                      DeflateCase{"LargeServerSmallClient", 15, 12, true, true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(CompressionPeerTest, FragmentsFollowedByAnEmptyFinalFragment) {
  for (const char* reset : {"", "&serverReset=1"}) {
    // Cleared before the second connection, so its Connected is again event 0 and open() cannot be
    // satisfied by the earlier one.
    recorder.events.clear();
    open(std::string("/deflate?serverBits=15&clientBits=15&emptyFinal=1") + reset);
    const std::string text = chatText(20'000, 3);
    socket->write("fragments:3:" + text);
    socket->write("fragments:2:" + text);
    expectText(1, text);
    expectText(2, text);
  }
}

TEST_F(CompressionPeerTest, CompressedBytesCutIntoFragmentsWithAnEmptyFinalOne) {
  open("/deflate-split?parts=4");
  // The peer sends this without being asked: 6 characters plus 40 times 16, 646 in all. The
  // "after" that follows shows that decompression still works once the empty final fragment has
  // been handled.
  std::string expected = "split ";
  for (int i = 0; i < 40; ++i) expected += "compressed text ";
  expectText(1, expected);
  expectText(2, "after");
}

}  // namespace
}  // namespace websocket
