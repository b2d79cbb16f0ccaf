/*
 * Checks WebSocket framing from both ends: single frames go through the static
 * WSFramer::parseFrame, written frames are read back by that same parser, and whole streams are
 * pushed through a live WSFramer in pieces. The flag given to WSFramer and parseFrame picks the
 * role, true for server; a client masks what it writes and a server doesn't, so a frame written in
 * one role is parsed in the other. In the stream tests, bytes enter through add and come out as
 * FrameEvents at a registered FrameRecorder, whose snapshot the test then compares. Frames are
 * mostly spelled as hex of their bytes on the wire.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <mutex>

#include "platform/dispatch/MainLoop.hpp"
#include "tests/websocket/Bytes.hpp"
#include "websocket/WSFramer.hpp"

namespace websocket {
namespace {

using test::bytesOf;
using test::concat;
using test::hex;
using Kind = WSFramer::ParseResult::Kind;

// lengthHex holds the second header byte and any extended length, and is not derived from
// payloadSize, so the caller must keep the two in step. For example "7e 007e" with 126 gives 1 + 3
// + 126 = 130 bytes.
std::vector<std::uint8_t> lengthFrame(std::uint8_t first, std::string_view lengthHex, std::size_t payloadSize) {
  return concat(concat({first}, hex(lengthHex)), std::vector<std::uint8_t>(payloadSize, 'x'));
}

struct FrameCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  FrameOpCode opcode;
  bool isFin;
  std::string payload;
  // Frames that carry no close code, data frames included, are expected to report 1000.
  std::uint16_t closeCode;
  // Counts header, mask key and payload together, since the next frame in a buffer starts right
  // after them.
  std::size_t consumed;
  bool isServer = false;
  // Serves both as the argument to parseFrame and as the expected needsDecompression, so a row
  // can't ask for the two to differ.
  bool compression = false;
};

TEST(ParseFrame, Frames) {
  // In the masked pong, 0x7f ^ 0x37 = 0x48 gives the "H", and 2 header + 4 key + 5 payload bytes
  // make 11 consumed. The masked close shows that the code is read after unmasking: 02 ea ^ 01 02
  // = 03 e8, which is 1000. Close payloads are expected without the two code bytes, so 03e8 627965
  // leaves "bye". A client takes a masked pong, or one with reserved bits set (0xfa), though the
  // error table refuses a masked text frame.
  const FrameCase cases[] = {
      {"text", hex("81 05 48656c6c6f"), FrameOpCode::textFrame, true, "Hello", 1000, 7},
      {"first fragment", hex("01 03 48656c"), FrameOpCode::textFrame, false, "Hel", 1000, 5},
      {"continuation", hex("80 02 6c6f"), FrameOpCode::continueFrame, true, "lo", 1000, 4},
      {"empty binary", hex("82 00"), FrameOpCode::binaryFrame, true, "", 1000, 2},
      {"masked pong is unmasked", hex("8a 85 37fa213d 7f9f4d5158"), FrameOpCode::pong, true, "Hello", 1000, 11},
      {"pong with reserved bits", hex("fa 02 6162"), FrameOpCode::pong, true, "ab", 1000, 4},
      {"16-bit length", lengthFrame(0x82, "7e 007e", 126), FrameOpCode::binaryFrame, true, std::string(126, 'x'), 1000,
       130},
      {"64-bit length", lengthFrame(0x82, "7f 0000000000010000", 65536), FrameOpCode::binaryFrame, true,
       std::string(65536, 'x'), 1000, 65546},
      {"close without code", hex("88 00"), FrameOpCode::connectionClose, true, "", 1000, 2},
      {"close 1000 with reason", hex("88 05 03e8 627965"), FrameOpCode::connectionClose, true, "bye", 1000, 7},
      {"close 1013 kept", hex("88 02 03f5"), FrameOpCode::connectionClose, true, "", 1013, 4},
      {"close 1014 kept", hex("88 02 03f6"), FrameOpCode::connectionClose, true, "", 1014, 4},
      {"close 3000 kept", hex("88 02 0bb8"), FrameOpCode::connectionClose, true, "", 3000, 4},
      {"close 4000 kept", hex("88 02 0fa0"), FrameOpCode::connectionClose, true, "", 4000, 4},
      {"close 4999 kept", hex("88 02 1387"), FrameOpCode::connectionClose, true, "", 4999, 4},
      {"compressed text", hex("c1 01 41"), FrameOpCode::textFrame, true, "A", 1000, 3, false, true},
      {"server reads masked text", hex("81 85 37fa213d 7f9f4d5158"), FrameOpCode::textFrame, true, "Hello", 1000, 11,
       true},
      {"server reads the code of a masked close", hex("88 82 01020304 02ea"), FrameOpCode::connectionClose, true, "",
       1000, 8, true},
  };
  for (const auto& c : cases) {
    auto result = WSFramer::parseFrame(c.bytes, c.isServer, c.compression);
    // Stops the test here, as the frame's fields mean something only when the result is a frame;
    // the checks below let the remaining rows run.
    ASSERT_EQ(result.kind, Kind::frame) << c.name;
    EXPECT_EQ(result.frame.opcode, c.opcode) << c.name;
    EXPECT_EQ(result.frame.isFin, c.isFin) << c.name;
    EXPECT_EQ(std::string(result.frame.payload.begin(), result.frame.payload.end()), c.payload) << c.name;
    EXPECT_EQ(result.frame.closeCode, c.closeCode) << c.name;
    EXPECT_EQ(result.frame.needsDecompression, c.compression) << c.name;
    EXPECT_EQ(result.consumed, c.consumed) << c.name;
  }
}

TEST(ParseFrame, NeedsMoreData) {
  // The inputs end, in turn, before any byte, after the first byte, inside the 16-bit length,
  // inside the 64-bit length, inside the mask key (2 of 4 bytes) and inside the payload (2 of 5).
  // Running short must not be reported as an error, or a frame split between reads would fail.
  for (const char* bytes : {"", "81", "82 7e 00", "82 7f 00000000", "8a 85 37fa", "81 05 4865"}) {
    EXPECT_EQ(WSFramer::parseFrame(hex(bytes), false, false).kind, Kind::needsMoreData) << bytes;
  }
}

// The two flags stand in the opposite order to those of FrameCase. Both are bool, so a row copied
// from one table to the other compiles with them swapped.
struct ErrorCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::string message;
  std::uint16_t code = 1002;
  bool compression = false;
  bool isServer = false;
};

TEST(ParseFrame, Errors) {
  // Close codes are big-endian: 03e7 is 3 * 256 + 231 = 999. The row above the cap declares
  // 0x01000001 = 16777217 bytes, one over the limit, and supplies none of them, so the refusal has
  // to come from the header alone. Likewise "8a 7f" ends before its length bytes and must give an
  // error, not ask for more data.
  const ErrorCase cases[] = {
      {"masked text from server", hex("81 85 37fa213d 7f9f4d5158"), "masked and rsv data is not currently supported"},
      {"rsv1 without compression", hex("c1 01 41"), "masked and rsv data is not currently supported"},
      {"rsv1 on a continuation", hex("c0 01 41"), "masked and rsv data is not currently supported", 1002, true},
      {"rsv1 on a close with compression", hex("c8 00"), "masked and rsv data is not currently supported", 1002, true},
      {"rsv1 on a ping with compression", hex("c9 00"), "masked and rsv data is not currently supported", 1002, true},
      {"rsv2 beside rsv1 on compressed text", hex("e1 01 41"), "masked and rsv data is not currently supported", 1002,
       true},
      {"close with one byte", hex("88 01 03"), "close frame payload can't be 1 byte"},
      {"close 999 refused", hex("88 02 03e7"), "invalid close code: 999"},
      {"close 1004 refused", hex("88 02 03ec"), "invalid close code: 1004"},
      {"close 1005 refused", hex("88 02 03ed"), "invalid close code: 1005"},
      {"close 1006 refused", hex("88 02 03ee"), "invalid close code: 1006"},
      {"close 1015 refused", hex("88 02 03f7"), "invalid close code: 1015"},
      {"close 1016 refused", hex("88 02 03f8"), "invalid close code: 1016"},
      {"close 2999 refused", hex("88 02 0bb7"), "invalid close code: 2999"},
      {"close 5000 refused", hex("88 02 1388"), "invalid close code: 5000"},
      {"close 65535 refused", hex("88 04 ffff 6869"), "invalid close code: 65535"},
      {"reserved opcode", hex("83 00"), "unknown opcode: 3"},
      {"reserved control opcode", hex("8b 00"), "unknown opcode: 11"},
      {"fragmented ping", hex("09 00"), "control frames can't be fragmented"},
      {"fragmented close", hex("08 00"), "control frames can't be fragmented"},
      {"ping with 16-bit length", hex("89 7e 0000"), "payload length is longer than allowed for a control frame"},
      {"pong with 64-bit length", hex("8a 7f"), "payload length is longer than allowed for a control frame"},
      {"64-bit length with top bit", hex("82 7f 8000000000000001"), "payload length has the most significant bit set"},
      {"above the cap, before the payload comes", hex("82 7f 0000000001000001"),
       "payload length is longer than the maximum of 16777216 bytes", 1009},
      {"unmasked text to the server", hex("81 05 48656c6c6f"), "client frames must be masked", 1002, false, true},
      {"unmasked close to the server", hex("88 02 03e8"), "client frames must be masked", 1002, false, true},
      {"unmasked empty ping to the server", hex("89 00"), "client frames must be masked", 1002, false, true},
  };
  for (const auto& c : cases) {
    auto result = WSFramer::parseFrame(c.bytes, c.isServer, c.compression);
    ASSERT_EQ(result.kind, Kind::error) << c.name;
    // Compares type, message and code as a whole, so rewording a message in the parser fails here
    // too.
    EXPECT_EQ(result.error, (WSError{ErrorType::protocolError, c.message, c.code})) << c.name;
  }
}

TEST(ParseFrame, ConfiguredCapClosesWithMessageTooBig) {
  // The last argument caps the payload and is inclusive: 11 bytes are refused and 10 pass.
  auto result = WSFramer::parseFrame(lengthFrame(0x82, "0b", 11), false, false, 10);
  ASSERT_EQ(result.kind, Kind::error);
  EXPECT_EQ(result.error.code, 1009);
  EXPECT_EQ(WSFramer::parseFrame(lengthFrame(0x82, "0a", 10), false, false, 10).kind, Kind::frame);
}

struct WriteCase {
  std::size_t size;
  // Leaves out the mask key, because the same value serves client and server frames; the tests add
  // 4 for a client.
  std::size_t headerLength;
};

class CreateWriteFrameTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(CreateWriteFrameTest, ClientMasksAndServerReadsItBack) {
  const auto [size, headerLength] = GetParam();
  Data payload(size);
  // The multiplied index wraps at 256 and gives neighbouring bytes different values, so a payload
  // shifted by a byte or a misaligned key shows up.
  for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  auto client = std::make_shared<WSFramer>(false);
  Data frame = client->createWriteFrame(FrameOpCode::binaryFrame, payload, false);
  // The 4 is the mask key: a 126-byte payload makes 4 + 4 + 126 = 134 bytes. A wrong size ends the
  // test before the header bytes are indexed.
  ASSERT_EQ(frame.size(), headerLength + 4 + size);
  EXPECT_EQ(frame[0], 0x82);
  EXPECT_TRUE(frame[1] & 0x80);

  // Read in the server role, since a client's parser refuses masked data frames.
  auto read = WSFramer::parseFrame(frame, true, false);
  ASSERT_EQ(read.kind, Kind::frame);
  EXPECT_EQ(read.frame.payload, payload);
  EXPECT_EQ(read.consumed, frame.size());

  auto server = std::make_shared<WSFramer>(true);
  Data plain = server->createWriteFrame(FrameOpCode::binaryFrame, payload, false);
  ASSERT_EQ(plain.size(), headerLength + size);
  EXPECT_FALSE(plain[1] & 0x80);
  EXPECT_EQ(WSFramer::parseFrame(plain, false, false).frame.payload, payload);
}

// The writer frames into the buffer of a frame it sent before, longer or
// shorter, or behind frames it holds back to send together.
TEST_P(CreateWriteFrameTest, FrameWrittenOverOrBehindEarlierBytesReadsBackTheSame) {
  const auto [size, headerLength] = GetParam();
  Data payload(size);
  for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<std::uint8_t>(i * 13 + 1);
  for (const bool isServer : {false, true}) {
    WSFramer framer(isServer);
    // Covers an empty buffer, a few earlier bytes, and more earlier bytes than the new frame
    // takes, as header and key add at most 14 to size.
    for (const std::size_t earlier : {std::size_t{0}, std::size_t{3}, size + 1000}) {
      // Position 0 writes over the earlier bytes; position earlier writes behind them.
      for (const std::size_t at : {std::size_t{0}, earlier}) {
        Data frames(earlier, 0xEE);
        framer.writeFrame(FrameOpCode::binaryFrame, payload, false, frames, at);
        // The buffer has to end with the frame, so it must shrink as well as grow: an empty client
        // payload written at 0 over 1000 bytes leaves 6. Leftover bytes would otherwise be taken
        // for the start of another frame.
        ASSERT_EQ(frames.size(), at + headerLength + (isServer ? 0 : 4) + size) << earlier << " " << at;
        // The filler bytes in front of the write position must still be there, or frames held back
        // for sending would be damaged.
        EXPECT_EQ(std::count(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(at), 0xEE), at);
        auto read = WSFramer::parseFrame(std::span(frames).subspan(at), !isServer, false);
        ASSERT_EQ(read.kind, Kind::frame) << earlier << " " << at;
        EXPECT_EQ(read.frame.payload, payload) << earlier << " " << at;
        EXPECT_EQ(read.consumed, frames.size() - at) << earlier << " " << at;
      }
    }
  }
}

// The sizes sit on both sides of each change of header: 125 is the last length that fits the
// second byte, 126 the first to need 16 bits, 65535 the last that fits them and 65536 the first to
// need 64.
INSTANTIATE_TEST_SUITE_P(Lengths, CreateWriteFrameTest,
                         ::testing::Values(WriteCase{0, 2}, WriteCase{125, 2}, WriteCase{126, 4}, WriteCase{65535, 4},
                                           WriteCase{65536, 10}));

TEST(CreateWriteFrame, CompressedSetsRsv1) {
  auto framer = std::make_shared<WSFramer>(false);
  // 0xC1 is FIN (0x80), RSV1 (0x40) and the text opcode (1).
  EXPECT_EQ(framer->createWriteFrame(FrameOpCode::textFrame, bytesOf("a"), true)[0], 0xC1);
}

TEST(UnmaskData, XorsWithTheKeyRepeated) {
  auto buffer = hex("37fa213d 7f9f4d5158");
  // The key lies at offset 0 and the 5 payload bytes at offset 4. The fifth byte goes back to the
  // first key byte: 0x58 ^ 0x37 = 0x6f, "o".
  EXPECT_EQ(unmaskData(buffer, 0, 4, 5), bytesOf("Hello"));
}

// Collects what the framer reports; the framer calls it on its own queue.
class FrameRecorder : public FramerEventClient {
public:
  void frameProcessed(FrameEvent event) override {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }
  // Returns a copy made under the lock, so the caller can go through the events while the framer
  // may still be reporting.
  std::vector<FrameEvent> snapshot() {
    std::lock_guard lock(mutex);
    return events;
  }
  std::mutex mutex;
  std::vector<FrameEvent> events;
};

class WSFramerStreamTest : public ::testing::Test {
protected:
  // Adds the reads in order, then runs the main loop until the flush callback has set the flag.
  // The result holds all events since the fixture was built, not just those of this call, which is
  // why the expected counts grow when a test feeds twice.
  std::vector<FrameEvent> feed(const std::vector<Data>& reads) {
    for (const auto& read : reads) framer->add(read);
    bool flushed = false;
    std::mutex m;
    framer->flush([&] {
      std::lock_guard lock(m);
      flushed = true;
    });
    platform::dispatch::MainLoop::shared().runUntil(
        [&] {
          std::lock_guard lock(m);
          return flushed;
        },
        5.0);
    return recorder->snapshot();
  }

  std::shared_ptr<WSFramer> framer = std::make_shared<WSFramer>(false);
  // Must stay declared after framer: members are initialised in declaration order, and this
  // initialiser registers the recorder with framer.
  std::shared_ptr<FrameRecorder> recorder = [this] {
    auto r = std::make_shared<FrameRecorder>();
    framer->registerDelegate(r);
    return r;
  }();
};

TEST_F(WSFramerStreamTest, FrameSplitByteByByteIsReportedOnceWhenComplete) {
  // 0x0080 is 128, so the frame is 1 + 3 + 128 = 132 bytes and arrives as 132 reads, with cuts
  // inside the extended length as well as the payload.
  Data frame = lengthFrame(0x82, "7e 0080", 128);
  std::vector<Data> reads;
  for (auto byte : frame) reads.push_back({byte});
  auto events = feed(reads);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<FrameEvent::FrameCase>(events[0].value).frame.payload.size(), 128u);
}

TEST_F(WSFramerStreamTest, SeveralFramesInOneReadAreReportedInOrder) {
  auto events = feed({concat(concat(hex("81 01 61"), hex("89 00")), hex("82 02 6263 81"))});
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::get<FrameEvent::FrameCase>(events[0].value).frame.opcode, FrameOpCode::textFrame);
  EXPECT_EQ(std::get<FrameEvent::FrameCase>(events[1].value).frame.opcode, FrameOpCode::ping);
  EXPECT_EQ(std::get<FrameEvent::FrameCase>(events[2].value).frame.payload, bytesOf("bc"));
  // The trailing half frame completes with the next read.
  events = feed({hex("01 7a")});
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(std::get<FrameEvent::FrameCase>(events[3].value).frame.payload, bytesOf("z"));
}

TEST_F(WSFramerStreamTest, FirstErrorDropsEverythingBuffered) {
  // The first read holds a good frame, a frame with the reserved opcode 3, and another good one.
  // The last must vanish with the error, leaving two events; bytes from a later read are parsed
  // afresh.
  auto events = feed({concat(hex("81 01 61 83 00"), hex("81 01 62"))});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<FrameEvent::ErrorCase>(events[1].value));
  events = feed({hex("81 01 63")});
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::get<FrameEvent::FrameCase>(events[2].value).frame.payload, bytesOf("c"));
}

TEST_F(WSFramerStreamTest, ResetDropsAPartialFrame) {
  feed({hex("81 05 4865")});
  // Without the reset, the partial frame would take the next three bytes as the rest of its
  // payload and still give a single event, so the payload check is what tells the two apart.
  framer->reset();
  auto events = feed({hex("81 01 61")});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<FrameEvent::FrameCase>(events[0].value).frame.payload, bytesOf("a"));
}

// A stream of frames of every header size, read in pieces of many sizes, must
// come out as the same frames as when each is read whole; the server's reads
// also check the mask key's turn across the pieces.
TEST(WSFramerStream, FramesCutAtAnyReadSizeComeOutWhole) {
  // The longest header is 2 + 8 + 4 = 14 bytes with its key, so 13, 14 and 15 cut just before, at
  // and just after its end when a frame starts a read. The largest size delivers the whole stream
  // at once.
  const std::size_t readSizes[] = {1, 2, 3, 7, 13, 14, 15, 1000, 65536, 1 << 20};
  for (const bool isServer : {false, true}) {
    std::vector<std::uint8_t> patterned(70'001);
    // The i / 251 term keeps the pattern from repeating after 256 bytes, so a block copied from
    // the wrong place is noticed. The length is one more than a multiple of 4, so the last byte
    // falls on the first key byte.
    for (std::size_t i = 0; i < patterned.size(); ++i) patterned[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    WSFramer writer(!isServer);
    const std::vector<Data> frames = {
        writer.createWriteFrame(FrameOpCode::textFrame, bytesOf("Hello"), false),
        writer.createWriteFrame(FrameOpCode::binaryFrame, Data(patterned.begin(), patterned.begin() + 300), false),
        writer.createWriteFrame(FrameOpCode::ping, {}, false),
        writer.createWriteFrame(FrameOpCode::binaryFrame, patterned, false),
        writer.createWriteFrame(FrameOpCode::connectionClose, hex("03e8 627965"), false),
    };
    Data stream;
    std::vector<Frame> expected;
    for (const auto& frame : frames) {
      stream = concat(std::move(stream), frame);
      // Each frame parsed whole is the reference for the same frame read in pieces.
      expected.push_back(WSFramer::parseFrame(frame, isServer, false).frame);
    }
    for (const std::size_t readSize : readSizes) {
      // A new framer for each read size keeps leftovers of one run out of the next.
      auto framer = std::make_shared<WSFramer>(isServer);
      auto recorder = std::make_shared<FrameRecorder>();
      framer->registerDelegate(recorder);
      for (std::size_t offset = 0; offset < stream.size(); offset += readSize) {
        const auto end = stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), offset + readSize));
        framer->add(Data(stream.begin() + static_cast<std::ptrdiff_t>(offset), end));
      }
      std::vector<Frame> read;
      // There is no flush here, unlike in feed: the test counts on the frames having been reported
      // by the time the last add returns.
      for (const auto& event : recorder->snapshot()) {
        ASSERT_TRUE(std::holds_alternative<FrameEvent::FrameCase>(event.value)) << "read size " << readSize;
        read.push_back(std::get<FrameEvent::FrameCase>(event.value).frame);
      }
      // Comparing whole vectors also catches lost, repeated or reordered frames.
      EXPECT_EQ(read, expected) << (isServer ? "server" : "client") << ", read size " << readSize;
    }
  }
}

// A bad header cut by a read is refused when it is whole, and nothing of it
// reaches the next frame.
TEST_F(WSFramerStreamTest, BadHeaderSplitAcrossReadsIsRefusedThenTheStreamStartsClean) {
  // 0xfe is the mask bit with the 16-bit length marker, and a client refuses masked text. If 00 01
  // were left behind, it would be read as the header of a one-byte fragment and swallow the start
  // of the next frame.
  auto events = feed({hex("81"), hex("fe 0001")});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<FrameEvent::ErrorCase>(events[0].value));
  events = feed({hex("81 01 63")});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<FrameEvent::FrameCase>(events[1].value).frame.payload, bytesOf("c"));
}

}  // namespace
}  // namespace websocket
