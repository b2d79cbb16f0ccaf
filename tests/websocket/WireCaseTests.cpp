// One table of raw wire exchanges, played by a scripted server against both
// engines: each must give the same events and send the same frames back.
#include <gmock/gmock.h>

#include "tests/support/ScriptedServer.hpp"
#include "tests/websocket/Bytes.hpp"
#include "tests/websocket/EventRecorder.hpp"
#include "websocket/NativeEngine.hpp"
#include "websocket/WSCompression.hpp"
#include "websocket/WSEngine.hpp"

namespace websocket {
namespace {

using talvik::test::ScriptedServer;
using test::bytesOf;
using test::concat;
using test::EventRecorder;
using test::hex;
using Step = ScriptedServer::Step;
using Bytes = ScriptedServer::Bytes;
using Event = WebSocketEvent;
using namespace std::chrono_literals;

enum class EngineKind { custom, native };

// The native engine takes no compression: it never offers it.
std::shared_ptr<WebSocket> makeSocket(EngineKind kind, URLRequest request, bool offerCompression = false) {
  // Stays null unless the row offers compression. A handler is passed on whichever engine is
  // chosen, so a row with the offer can run on both.
  std::shared_ptr<CompressionHandler> compression;
  if (offerCompression) compression = std::make_shared<WSCompression>();
  // The last argument alone picks the engine: true gives the custom one, false the native one.
  return WebSocket::make(std::move(request), nullptr, std::move(compression), kind == EngineKind::custom);
}

std::string engineName(EngineKind kind) { return kind == EngineKind::custom ? "Custom" : "Native"; }

// Expected errors are built as real events and rendered by describe(), so a row compares type,
// message and code as one string.
std::string errorEvent(Error error) { return describe(Event::error(std::move(error))); }
// The code defaults to 1002, the protocol-error close code. Violations that close with another
// code, such as 1007 or 1009, must pass it here and to violation() as well, because the event and
// the close frame are compared separately.
std::string protocolError(const std::string& message, std::uint16_t code = 1002) {
  return errorEvent(WSError{ErrorType::protocolError, message, code});
}
const std::string acceptMismatch = errorEvent(WSError{ErrorType::securityError, "accept header doesn't match", 1});
const std::string upgradeTimedOut = errorEvent(
    NetworkError{NetworkError::Kind::timedOut, ETIMEDOUT, "the upgrade did not complete within the time-out"});
const std::string unsupportedBits = protocolError("masked and rsv data is not currently supported");
const std::string notUtf8 = protocolError("not valid UTF-8 data", 1007);
// The name is the bare extension token. An answer of "x-other; level=1" is expected to be reported
// as "x-other", without its parameters.
std::string unofferedExtension(const std::string& name) {
  return protocolError("the server accepted an extension that was not offered: " + name);
}

// Builds an unmasked frame, as a server must send. The first byte holds the FIN bit (0x80), the
// three reserved bits (0x40, 0x20, 0x10) and the opcode: 0x81 is a complete text, 0x01 a first
// text fragment, 0x00 a middle fragment and 0x80 the last one. Rows that need a mask call
// ScriptedServer::frame with a third argument.
Bytes frame(std::uint8_t first, const Bytes& payload) { return ScriptedServer::frame(first, payload); }
Bytes text(const std::string& s) { return frame(0x81, bytesOf(s)); }
// The code goes out in network byte order ahead of the reason: 1000 becomes 03 E8. This helper
// cannot build a close frame with an empty or one-byte payload, so those rows call frame(0x88,
// ...) directly.
Bytes closeFrame(std::uint16_t code, const std::string& reason = "") {
  return frame(0x88,
               concat(Bytes{static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)}, bytesOf(reason)));
}
// Puts several frames into one buffer so that a single send step carries them all, which lets the
// client find more than one frame in a read.
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Step respond(const std::string& head) { return Step::send(bytesOf(head)); }

// The 101 answer, naming the extensions the server accepted, and `behind` in the same write.
Step acceptUpgradeWithExtensions(const std::string& extensions, Bytes behind) {
  // The accept value depends on the key in the client's request, which is unknown while the table
  // is built. The step therefore holds a function that is given the key later, and captures its
  // data by value because the arguments are gone by then.
  return Step::send([extensions, behind = std::move(behind)](const std::string& key) {
    return concat(
        bytesOf("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Accept: " +
                ScriptedServer::acceptValue(key) + "\r\nSec-WebSocket-Extensions: " + extensions + "\r\n\r\n"),
        behind);
  });
}

// One row of the table. Rows are filled by position, so the order of the fields matters, and the
// defaults let a plain row stop after its events.
struct WireCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  // What the server does once it has read the request.
  std::vector<Step> script;
  // The complete list in order, not a subset: an extra, missing or swapped event fails the row. A
  // list of exactly one event also marks an upgrade that failed, for which the test checks that
  // the client has left.
  std::vector<std::string> events;
  // What the server read from the client after the upgrade.
  std::vector<std::string> clientFrames = {};
  // Given to the URLRequest. Rows about a missing or late answer shorten it to 0.3 so that the
  // deadline passes quickly.
  double timeout = 5.0;
  bool offerCompression = false;  // by the custom engine
  // The server accepts compression, which only the custom engine offers.
  bool customEngineOnly = false;
};

// GoogleTest finds this overload by argument lookup when it prints a parameter. Without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const WireCase& wire, std::ostream* out) { *out << wire.name; }

// The server upgrades, sends `bytes`, then reads up to the client's close frame.
std::vector<Step> upgradeAndSend(Bytes bytes) {
  // The upgrade and the bytes are separate sends. Rows that need them in one write pass the bytes
  // to the upgrade step instead.
  return {Step::acceptUpgrade(), Step::send(std::move(bytes)), Step::readUntilClose()};
}
// The same, for a message the client should accept: the server closes normally behind it.
std::vector<Step> upgradeSendAndClose(Bytes bytes) { return upgradeAndSend(join({bytes, closeFrame(1000)})); }

// The empty place before the comma is the close reason, which the server left out.
const std::vector<std::string> closedNormally = {"disconnected(, 1000)", "cancelled"};

// Takes the first list by value and appends to that copy, so calls can be nested and shared
// constants such as closedNormally stay unchanged.
std::vector<std::string> then(std::vector<std::string> first, const std::vector<std::string>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

// A protocol violation behind the upgrade: one error, the close frame with its code, cancelled.
WireCase violation(const char* name, Bytes bytes, const std::string& error, std::uint16_t code = 1002) {
  // The server sends no close frame of its own here, so the close frame it reads must be one the
  // engine sent because of the error.
  return {name,
          upgradeAndSend(std::move(bytes)),
          {"connected", error, "cancelled"},
          {"close(" + std::to_string(code) + ")"}};
}
// The same when the custom engine offered compression and the server answered with `extensions`.
WireCase violationAfterOffer(const char* name, const std::string& extensions, Bytes bytes, const std::string& error) {
  // Only the chosen branch is evaluated, so the bytes are moved once. Both branches put them in
  // the same write as the 101 answer, so the first frame may be read along with the upgrade.
  std::vector<Step> script = {extensions.empty() ? Step::acceptUpgrade(std::move(bytes))
                                                 : acceptUpgradeWithExtensions(extensions, std::move(bytes)),
                              Step::readUntilClose()};
  // The 5.0 repeats the default just to reach the later fields. A row whose answer names an
  // extension is limited to the custom engine, since the native one made no offer and would refuse
  // the upgrade before it reached the frame.
  return {name, std::move(script), {"connected", error, "cancelled"}, {"close(1002)"}, 5.0, true, !extensions.empty()};
}
// An accepted message: its events, then the server's normal close.
WireCase accepted(const char* name, Bytes bytes, std::vector<std::string> events,
                  std::vector<std::string> clientFrames = {}) {
  // The client's reply to the server's close comes last, after any pongs the row lists.
  clientFrames.push_back("close(1000)");
  // For "Text" the events become connected, text(hello), disconnected(, 1000), cancelled.
  return {name, upgradeSendAndClose(std::move(bytes)), then(then({"connected"}, events), closedNormally), clientFrames};
}
// An upgrade that fails: one error and the client leaves without a frame.
WireCase refused(const char* name, std::vector<Step> script, const std::string& error, double timeout = 5.0,
                 bool offerCompression = false) {
  // The server keeps the connection open after its script, so it is the client that has to give up
  // and leave. With an empty script the server reads the request and then stays silent.
  script.push_back(Step::holdUntilClientLeaves());
  // The empty frame list means that not even a close frame may be sent, because the WebSocket was
  // never established.
  return {name, std::move(script), {error}, {}, timeout, offerCompression};
}

// Wraps a finished row, for builders that have no parameter for this flag.
WireCase customEngineOnly(WireCase wire) {
  wire.customEngineOnly = true;
  return wire;
}

// Ten pings "0" to "9", the events they give and the pongs that answer them.
Bytes tenPings() {
  Bytes pings;
  // Each ping is three bytes, 89 01 and the digit, so the whole run is 30 bytes. The differing
  // payloads make a lost, repeated or swapped pong visible.
  for (char digit = '0'; digit <= '9'; ++digit) pings = concat(pings, frame(0x89, {static_cast<std::uint8_t>(digit)}));
  return pings;
}
// Ping events show just the payload size, so ten different pings give ten equal strings. Their
// order is checked through the pongs.
std::vector<std::string> repeated(const std::string& name, std::size_t times) {
  return std::vector<std::string>(times, name);
}
std::vector<std::string> tenPongs() {
  std::vector<std::string> pongs;
  for (char digit = '0'; digit <= '9'; ++digit) pongs.push_back(std::string("pong(") + digit + ")");
  return pongs;
}
// The server's bytes one write each, its close frame behind them.
std::vector<Step> upgradeAndSendByteByByte(const Bytes& bytes) {
  std::vector<Step> script = {Step::acceptUpgrade()};
  // The braces make a one-element buffer; parentheses would make a buffer of that many zero bytes.
  // The ten pings turn into 30 sends, so headers and payloads can arrive in separate reads and the
  // parser must keep its state between them.
  for (auto byte : bytes) script.push_back(Step::send(Bytes{byte}));
  script.push_back(Step::send(closeFrame(1000)));
  script.push_back(Step::readUntilClose());
  return script;
}

// Just three payload bytes follow the header, so the engine has to fail on the announced length
// alone instead of waiting for the rest or reserving room for it.
const Bytes overCapLength = hex("82 7F 00 00 01 00 00 00 00 00 01 02 03");  // 2^40 bytes announced
// Longer than 125 bytes, the most a 7-bit length can hold, so the frame needs the 16-bit form.
const std::string twoHundred(200, 'w');

// The rows run from accepted messages and closing handshakes through violations behind the upgrade
// to refused upgrades. Several sit right at a limit: 70000 bytes exceeds the 65535 of a 16-bit
// length, and a 126-byte ping is one over the control-frame maximum. "Utf8SplitAcrossFragments"
// cuts C3 A9 in two, so text must be validated across fragments, while a bad byte in a first
// fragment must fail before the message is complete.
std::vector<WireCase> wireCases() {
  // Some rows pin down behaviour that is easy to change by accident. A masked pong or one with all
  // reserved bits set (0xFA) is accepted, whereas text with a mask or an unexpected reserved bit
  // is an error. A close without payload is reported and answered as 1000. In
  // "CloseFrameSplitOverReads" the code arrives as 03, then E8 after a pause, and the text behind
  // it must be dropped. The payload 0F A0 FF is code 4000 followed by an invalid reason.
  return {
      accepted("Text", text("hello"), {"text(hello)"}),
      accepted("Binary", frame(0x82, {1, 2, 3}), {"binary(3 bytes)"}),
      accepted("EmptyText", text(""), {"text()"}),
      accepted("SixteenBitLength", text(twoHundred), {"text(" + twoHundred + ")"}),
      accepted("SixtyFourBitLength", frame(0x82, Bytes(70'000, 7)), {"binary(70000 bytes)"}),
      accepted("FragmentedText",
               join({frame(0x01, bytesOf("hel")), frame(0x00, bytesOf("l")), frame(0x80, bytesOf("o"))}),
               {"text(hello)"}),
      accepted("Utf8SplitAcrossFragments", join({frame(0x01, {0xC3}), frame(0x80, {0xA9})}), {"text(\xC3\xA9)"}),
      accepted("PingInsideAFragmentedMessage",
               join({frame(0x01, bytesOf("he")), frame(0x89, bytesOf("p")), frame(0x80, bytesOf("llo"))}),
               {"ping(1 bytes)", "text(hello)"}, {"pong(p)"}),
      accepted("PingIsAnswered", frame(0x89, bytesOf("abc")), {"ping(3 bytes)"}, {"pong(abc)"}),
      accepted("Pong", frame(0x8A, bytesOf("ab")), {"pong(2 bytes)"}),
      accepted("TenPingsInOneReadAreEachAnswered", tenPings(), repeated("ping(1 bytes)", 10), tenPongs()),
      {"TenPingsSentAByteAtATimeAreEachAnswered", upgradeAndSendByteByByte(tenPings()),
       then(then({"connected"}, repeated("ping(1 bytes)", 10)), closedNormally), then(tenPongs(), {"close(1000)"})},
      {"FramesInTheSameWriteAsTheUpgrade",
       {Step::acceptUpgrade(join({text("early"), closeFrame(1000)})), Step::readUntilClose()},
       then({"connected", "text(early)"}, closedNormally),
       {"close(1000)"}},
      {"CloseWithCodeAndReason",
       upgradeAndSend(closeFrame(4001, "bye")),
       {"connected", "disconnected(bye, 4001)", "cancelled"},
       {"close(4001)"}},
      {"CloseWithoutPayload",
       upgradeAndSend(frame(0x88, {})),
       {"connected", "disconnected(, 1000)", "cancelled"},
       {"close(1000)"}},
      {"CloseWithTheHighestPrivateCode",
       upgradeAndSend(closeFrame(4999)),
       {"connected", "disconnected(, 4999)", "cancelled"},
       {"close(4999)"}},
      {"NothingBehindTheCloseFrameIsDelivered",
       upgradeAndSend(join({closeFrame(1000), text("after"), frame(0x89, bytesOf("p"))})),
       then({"connected"}, closedNormally),
       {"close(1000)"}},
      {"CloseFrameSplitOverReads",
       {Step::acceptUpgrade(), Step::send(hex("88 02 03")), Step::pause(50ms),
        Step::send(join({hex("E8"), text("after")})), Step::readUntilClose()},
       then({"connected"}, closedNormally),
       {"close(1000)"}},
      accepted("MaskedPong", ScriptedServer::frame(0x8A, bytesOf("ab"), 0x01020304u), {"pong(2 bytes)"}),
      accepted("PongWithReservedBits", frame(0xFA, bytesOf("ab")), {"pong(2 bytes)"}),
      {"PeerHangsUp",
       {Step::acceptUpgrade(), Step::send(text("last")), Step::hangUp()},
       {"connected", "text(last)", "peerClosed"}},

      violation("TextThatIsNotUtf8", frame(0x81, {0xC3, 0x28}), notUtf8, 1007),
      violation("FragmentedTextThatIsNotUtf8", join({frame(0x01, bytesOf("a")), frame(0x80, {0xFF})}), notUtf8, 1007),
      // The rest of the message never comes: the first fragment alone must fail it.
      violation("FragmentedTextFailsAtItsFirstBadFragment", frame(0x01, {0x61, 0xFF}), notUtf8, 1007),
      violation("FragmentedTextWithACharacterLeftOpen",
                join({frame(0x01, bytesOf("a")), frame(0x00, {0xE2, 0x82}), frame(0x80, {})}), notUtf8, 1007),
      {"NothingBehindAnErrorIsDelivered",
       upgradeAndSend(join({text("before"), frame(0x81, {0xFF}), text("after")})),
       {"connected", "text(before)", notUtf8, "cancelled"},
       {"close(1007)"}},
      violation("CloseWithAReservedCode", closeFrame(1005), protocolError("invalid close code: 1005")),
      violation("CloseWithCode1015", closeFrame(1015), protocolError("invalid close code: 1015")),
      violation("CloseWithCode5000", closeFrame(5000, "bye"), protocolError("invalid close code: 5000")),
      violation("CloseWithAOneBytePayload", frame(0x88, {0x03}), protocolError("close frame payload can't be 1 byte")),
      violation("CloseWithAReasonThatIsNotUtf8", frame(0x88, {0x0F, 0xA0, 0xFF}), notUtf8, 1007),
      violationAfterOffer("Rsv1WhenTheAnswerNamesNoCompression", "", frame(0xC1, bytesOf("hi")), unsupportedBits),
      violationAfterOffer("Rsv1OnACloseFrameWithCompressionAccepted", "permessage-deflate", frame(0xC8, {0x03, 0xE8}),
                          unsupportedBits),
      violation("MaskedTextFromTheServer", ScriptedServer::frame(0x81, bytesOf("hi"), 0x01020304u), unsupportedBits),
      violation("MaskedBinaryFromTheServer", ScriptedServer::frame(0x82, {1, 2}, 0x0A0B0C0Du), unsupportedBits),
      violation("ReservedBit1WithoutCompression", frame(0xC1, bytesOf("hi")), unsupportedBits),
      violation("ReservedBit3", frame(0x91, bytesOf("hi")), unsupportedBits),
      violation("UnknownOpcode", frame(0x83, bytesOf("x")), protocolError("unknown opcode: 3")),
      violation("LengthOverTheCap", overCapLength,
                protocolError("payload length is longer than the maximum of 16777216 bytes", 1009), 1009),
      violation("SixtyFourBitLengthWithTheTopBitSet", hex("82 7F 80 00 00 00 00 00 00 05 01 02 03 04 05"),
                protocolError("payload length has the most significant bit set")),
      violation("ControlFrameLongerThan125", join({hex("89 7E 00 7E"), Bytes(126, 'p')}),
                protocolError("payload length is longer than allowed for a control frame")),
      violation("FragmentedControlFrame", frame(0x09, bytesOf("p")),
                protocolError("control frames can't be fragmented")),
      violation("ContinuationFirst", frame(0x80, bytesOf("x")), protocolError("first frame can't be a continue frame")),
      violation("NewMessageInsideAFragmentedOne", join({frame(0x01, bytesOf("a")), text("b")}),
                protocolError("second and beyond of fragment message must be a continue frame")),

      refused("AcceptKeyMissing", {respond("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n")},
              acceptMismatch),
      refused("AcceptKeyWrong",
              {respond("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Accept: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n")},
              acceptMismatch),
      refused("UpgradeRefusedWithItsStatus", {respond("HTTP/1.1 403 Forbidden\r\nX-Reason: refused\r\n\r\n")},
              errorEvent(HTTPUpgradeError::notAnUpgrade(403, Headers{{"X-Reason", "refused"}}))),
      refused("AnswerNamesAnExtensionThatWasNotOffered", {acceptUpgradeWithExtensions("x-other; level=1", {})},
              unofferedExtension("x-other"), 5.0, true),
      refused("AnswerNamesCompressionThatWasNotOffered", {acceptUpgradeWithExtensions("permessage-deflate", {})},
              unofferedExtension("permessage-deflate")),
      customEngineOnly(refused("AnswerNamesAnotherExtensionBesideCompression",
                               {acceptUpgradeWithExtensions("permessage-deflate, x-other", {})},
                               unofferedExtension("x-other"), 5.0, true)),
      refused("AnswerThatIsNotHTTP", {respond("NOT HTTP\r\n\r\n")}, errorEvent(HTTPUpgradeError::invalidData())),
      refused("ServerNeverAnswers", {}, upgradeTimedOut, 0.3),
      refused("AnswerAfterTheDeadline", {Step::pause(1500ms), Step::acceptUpgrade(text("late"))}, upgradeTimedOut, 0.3),
  };
}

// The event that ends each exchange: no further event may follow it.
bool isFinal(const Event& event, bool connected) {
  // Before the connection is up, an error ends the exchange. Afterwards an error is followed by
  // the close and "cancelled", so stopping at the error would miss the rest. A peer that hangs up
  // gives peerClosed and no "cancelled".
  return event.is<Event::Cancelled>() || event.is<Event::PeerClosed>() || (!connected && event.is<Event::ErrorEvent>());
}

// The parameter pairs an engine with a row, so each row is played once per engine against the same
// expectations.
class WireCaseTest : public ::testing::TestWithParam<std::tuple<EngineKind, WireCase>> {};

TEST_P(WireCaseTest, GivesTheSameEventsAndFramesOnBothEngines) {
  const auto& [kind, wire] = GetParam();
  // Skipping returns from the test body here, before a server is started.
  if (kind == EngineKind::native && wire.customEngineOnly) GTEST_SKIP() << "the native engine offers no compression";
  // Reading the request is common to all rows and is added here, so scripts in the table begin
  // with the server's answer.
  std::vector<Step> script{Step::readRequest()};
  script.insert(script.end(), wire.script.begin(), wire.script.end());
  ScriptedServer server(script);

  auto socket = makeSocket(kind, URLRequest(URL::parse(server.url("/wire")), wire.timeout), wire.offerCompression);
  EventRecorder recorder;
  // Attached before connect() so that the first event cannot be missed.
  recorder.attach(*socket);
  socket->connect();
  // Waits for an event that ends the exchange rather than for a number of events, so a wrong
  // sequence still reaches the comparison below with its full list. The empty check must come
  // first because back() needs an element.
  ASSERT_TRUE(test::waitUntil([&] {
    return !recorder.events.empty() && isFinal(recorder.events.back(), recorder.count<Event::Connected>() > 0);
  })) << ::testing::PrintToString(recorder.names());
  ASSERT_TRUE(server.waitForConnections(1));
  // Whatever else would come (a second report of the same failure) comes now.
  test::waitUntil([] { return false; }, 0.3);

  EXPECT_EQ(recorder.names(), wire.events);
  const auto records = server.records();
  // Asserted, not just expected, because records[0] is read next. It also shows that the engine
  // opened a single connection and did not retry.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].frames, wire.clientFrames);
  // Only refused upgrades have a single event. They end without a close frame, so the dropped
  // connection is the one sign that the engine let go of it.
  if (wire.events.size() == 1) {
    EXPECT_TRUE(records[0].clientLeft) << "the client left the connection open";
  }
}

INSTANTIATE_TEST_SUITE_P(Wire, WireCaseTest,
                         ::testing::Combine(::testing::Values(EngineKind::custom, EngineKind::native),
                                            ::testing::ValuesIn(wireCases())),
                         [](const auto& param) {
                           // Gives names such as Custom_Text and Native_Text, which lets a filter
                           // pick one engine or one row.
                           return engineName(std::get<0>(param.param)) + "_" + std::get<1>(param.param).name;
                         });

// connect() on one socket while an attempt hangs, after one failed, or without a URL.
class EngineConnectTest : public ::testing::TestWithParam<EngineKind> {
protected:
  // Makes the first attempt. Later attempts go through retarget() and connect() on the same
  // socket, so the recorder keeps the events of all of them in one list.
  void open(const std::string& url, double timeout = 5.0) {
    socket = makeSocket(GetParam(), URLRequest(URL::parse(url), timeout));
    recorder.attach(*socket);
    socket->connect();
  }
  // Changes just the stored request; the test must call connect() to act on it. The time-out goes
  // back to 5.0 unless one is given.
  void retarget(const std::string& url, double timeout = 5.0) {
    socket->request = URLRequest(URL::parse(url), timeout);
  }
  // The events once nothing more has come for a moment.
  std::vector<std::string> settledNames() {
    // The condition is never true, so this waits out the full 0.3 and gives unwanted late events
    // time to show up.
    test::waitUntil([] { return false; }, 0.3);
    return recorder.names();
  }

  std::shared_ptr<WebSocket> socket;
  EventRecorder recorder;
};

// Takes the request and never answers, which leaves the client's upgrade pending until it gives up
// or is replaced.
const std::vector<Step> silentServer = {Step::readRequest(), Step::holdUntilClientLeaves()};
// Sends "welcome" together with the upgrade and echoes nothing back. The text shows that the
// client reached this server and not the first one.
const std::vector<Step> echoOnce = {Step::readRequest(), Step::acceptUpgrade(text("welcome")), Step::readUntilClose()};

TEST_P(EngineConnectTest, ConnectWhileAnAttemptHangsStartsOverWithTheNewRequest) {
  ScriptedServer silent(silentServer);
  ScriptedServer answering(echoOnce);
  open(silent.url());
  // Without this wait, the second connect() might replace an attempt that had not yet reached the
  // upgrade, which is a different case.
  ASSERT_TRUE(silent.waitForRequests(1));  // the request is out and unanswered
  retarget(answering.url());
  socket->connect();
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
  // The dropped attempt ends without a word, and its connection goes.
  EXPECT_EQ(settledNames(), (std::vector<std::string>{"connected", "text(welcome)"}));
  ASSERT_TRUE(silent.waitForConnections(1));
  EXPECT_TRUE(silent.records()[0].clientLeft);
}

TEST_P(EngineConnectTest, ConnectAfterATimedOutUpgradeConnects) {
  ScriptedServer silent(silentServer);
  ScriptedServer answering(echoOnce);
  // The short time-out belongs to this request alone; the retargeted one uses the default.
  open(silent.url(), 0.3);
  ASSERT_TRUE(recorder.waitFor<Event::ErrorEvent>());
  retarget(answering.url());
  socket->connect();
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
  // The failed attempt adds one error and no "cancelled", and leaves nothing behind that could end
  // the second attempt.
  EXPECT_EQ(settledNames(), (std::vector<std::string>{upgradeTimedOut, "connected", "text(welcome)"}));
}

TEST_P(EngineConnectTest, ConnectRightAfterARefusalIsNotLost) {
  // The server holds the refused connection open, so closing it is left to the client.
  ScriptedServer refusing({Step::readRequest(), respond("HTTP/1.1 503 Busy\r\n\r\n"), Step::holdUntilClientLeaves()});
  ScriptedServer answering(echoOnce);
  open(refusing.url());
  ASSERT_TRUE(recorder.waitFor<Event::ErrorEvent>());
  // Called on the error event itself, while the refused connection is still being torn down.
  retarget(answering.url());
  socket->connect();
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
  // The answer carried no headers, so the expected error has an empty set.
  EXPECT_EQ(settledNames(), (std::vector<std::string>{errorEvent(HTTPUpgradeError::notAnUpgrade(503, {})), "connected",
                                                      "text(welcome)"}));
}

// A default URLRequest has no URL. The failure must arrive as exactly one event, like any other
// connection error.
TEST_P(EngineConnectTest, RequestWithoutAURLIsReported) {
  socket = makeSocket(GetParam(), URLRequest{});
  recorder.attach(*socket);
  socket->connect();
  EXPECT_EQ(settledNames(), (std::vector<std::string>{errorEvent(TCPTransportError::invalidRequest())}));
}

// Frames read before a protocol error are delivered. Mostly the engine has sent
// its close frame by the time the host hears of them, and a write made on them
// is dropped without completing; when the host's handler runs while the
// network thread is still in that read, the write goes out first. Either way
// nothing follows the close frame, and a completion runs only for a sent write.
TEST_P(EngineConnectTest, AWriteOnAFrameReadBeforeAnErrorNeverFollowsTheCloseFrame) {
  // The text and a frame with the unknown opcode 3 share one write with the upgrade, so the engine
  // can meet the error in the same read that gave it the text.
  ScriptedServer server(
      {Step::readRequest(), Step::acceptUpgrade(join({text("before"), frame(0x83, {})})), Step::readUntilClose()});
  open(server.url());
  // Shared with the completion, which may run late or be dropped, so the flag does not depend on
  // how long the handler lives.
  auto completed = std::make_shared<bool>(false);
  // This handler takes over from the recorder's own, so it has to store the events itself;
  // waitFor() and settledNames() read that list.
  socket->onEvent = [this, completed](const Event& event) {
    recorder.events.push_back(event);
    if (event.is<Event::Text>()) socket->write("answer", [completed] { *completed = true; });
  };
  ASSERT_TRUE(recorder.waitFor<Event::Cancelled>());
  EXPECT_EQ(settledNames(),
            (std::vector<std::string>{"connected", "text(before)", protocolError("unknown opcode: 3"), "cancelled"}));
  ASSERT_TRUE(server.waitForConnections(1));
  // The flag is read after the events have settled. If the completion ran, the answer must stand
  // before the close frame; if it did not, the server must have seen no answer at all.
  const auto expected =
      *completed ? std::vector<std::string>{"text(answer)", "close(1002)"} : std::vector<std::string>{"close(1002)"};
  EXPECT_EQ(server.records()[0].frames, expected);
}

// Runs each test above once per engine, with the engine's name as suffix.
INSTANTIATE_TEST_SUITE_P(Engines, EngineConnectTest, ::testing::Values(EngineKind::custom, EngineKind::native),
                         [](const auto& param) { return engineName(param.param); });

}  // namespace
}  // namespace websocket
