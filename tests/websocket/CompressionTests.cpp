/*
 * Exercises the client side of permessage-deflate, from the header that negotiates it to messages
 * that reach a collector's delegate. A response header is turned into a compression object, whose
 * window sizes and reset flags are read back; then pairs of such objects deflate and inflate
 * messages for each other. The order of calls matters in those pairs: both ends carry a window
 * from message to message unless a no_context_takeover parameter drops it, so messages must be
 * inflated in the order they were deflated. The last tests put a real inflater behind a frame
 * collector and check which error code a failure gives.
 */
#include <gmock/gmock.h>

#include "tests/websocket/Bytes.hpp"
#include "websocket/FrameCollector.hpp"
#include "websocket/WSCompression.hpp"

namespace websocket {
namespace {

using test::bytesOf;

// Loads a fresh object from one response header. Two calls with the same text share no window, so
// a test can give sender and receiver separate state, or take a new object to show that a message
// needs no history.
WSCompression negotiated(const std::string& extensions) {
  WSCompression compression;
  compression.load(Headers{{"Sec-WebSocket-Extensions", extensions}});
  return compression;
}

// Letters without a pattern: only a second copy compresses well.
std::string scrambledText(std::size_t size) {
  std::string text(size, ' ');
  std::uint32_t state = 12345;
  for (auto& c : text) {
    // Unsigned 32-bit arithmetic wraps, so the text is the same on every run and platform. The
    // letter comes from the bits above 16 because the low bits of such a generator repeat after
    // short periods. The first step gives state 3554416254, shifted 54236, and 54236 % 26 = 0, so
    // the text starts with 'a'.
    state = state * 1103515245u + 12345u;
    c = static_cast<char>('a' + (state >> 16) % 26);
  }
  return text;
}

std::string repetitiveText(std::size_t size) {
  std::string text;
  // One sentence is 23 or 24 bytes long, so even a window of 512 bytes holds many earlier copies.
  // The loop may overshoot the wanted size by part of a sentence; the resize after it cuts that
  // off.
  for (std::size_t i = 0; text.size() < size; ++i) text += "message " + std::to_string(i % 37) + " of the chat; ";
  text.resize(size);
  return text;
}

// The expected outcome for one header. The server_ parameters govern the inflating side and the
// client_ ones the deflating side; an empty optional stands for a window size that was refused,
// while 15 is the default.
struct NegotiationCase {
  const char* name;
  const char* extensions;
  std::optional<int> inflateBits;
  std::optional<int> deflateBits;
  bool inflateReset;
  bool deflateReset;
};

class NegotiationTest : public ::testing::TestWithParam<NegotiationCase> {};

TEST_P(NegotiationTest, ReadsTheResponseParameters) {
  const auto& c = GetParam();
  auto compression = negotiated(c.extensions);
  EXPECT_EQ(compression.decompressorWindowBits(), c.inflateBits);
  EXPECT_EQ(compression.compressorWindowBits(), c.deflateBits);
  // Both getters are true when the matching no_context_takeover parameter was in the header, so
  // true means that the window is dropped after a message.
  EXPECT_EQ(compression.decompressorTakeOver(), c.inflateReset);
  EXPECT_EQ(compression.compressorTakeOver(), c.deflateReset);
}

// Three outcomes are kept apart: text that isn't a number keeps the default 15, a number out of
// range is refused, and a valid one is taken. 4294967305 is 2^32 + 9, which cut to 32 bits would
// pass as a valid 9, so the range must be checked before narrowing. The twenty nines don't fit 64
// bits and count as no number. A repeated parameter overrides the earlier one, and "+12" reads as
// 12.
INSTANTIATE_TEST_SUITE_P(
    Compression, NegotiationTest,
    ::testing::Values(
        NegotiationCase{"NameAlone", "permessage-deflate", 15, 15, false, false},
        NegotiationCase{"ServerWindowAndClientReset",
                        "permessage-deflate; server_max_window_bits=10; client_no_context_takeover", 10, 15, false,
                        true},
        NegotiationCase{"ServerReset", "permessage-deflate;server_no_context_takeover", 15, 15, true, false},
        NegotiationCase{"WindowNotANumberKeepsDefault", "permessage-deflate; server_max_window_bits=ten", 15, 15, false,
                        false},
        NegotiationCase{"BareClientWindowKeepsDefault", "permessage-deflate; client_max_window_bits", 15, 15, false,
                        false},
        NegotiationCase{"RefusedClientWindow", "permessage-deflate; client_max_window_bits=7", 15, std::nullopt, false,
                        false},
        NegotiationCase{"WindowBeyondIntIsRefused", "permessage-deflate; server_max_window_bits=4294967305",
                        std::nullopt, 15, false, false},
        NegotiationCase{"WindowBeyondInt64DoesNotRead",
                        "permessage-deflate; server_max_window_bits=99999999999999999999", 15, 15, false, false},
        NegotiationCase{"LaterPieceWins", "permessage-deflate; client_max_window_bits=9; client_max_window_bits=+12",
                        15, 12, false, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(WSCompressionTest, WithoutTheExtensionHeaderNothingIsCompressed) {
  WSCompression compression;
  compression.load(Headers{{"Upgrade", "websocket"}});
  // An empty optional says that nothing was done, which callers must tell apart from the empty
  // Data that an empty payload gives.
  EXPECT_EQ(compression.compress(bytesOf("abc")), std::nullopt);
  EXPECT_EQ(compression.decompress(bytesOf("abc"), true), std::nullopt);
}

TEST(WSCompressionTest, RoundTripsAtEveryWindowSizeWithoutTheFlushTail) {
  for (int bits = 9; bits <= 15; ++bits) {
    const std::string extensions = "permessage-deflate; server_max_window_bits=" + std::to_string(bits) +
                                   "; client_max_window_bits=" + std::to_string(bits);
    // Both objects outlive the rounds, so the second and third message may refer back to earlier
    // ones. With different window sizes or a lost window on one end, the later rounds would fail.
    auto sender = negotiated(extensions);
    auto receiver = negotiated(extensions);
    for (int round = 0; round < 3; ++round) {
      // 40,000 bytes are more than the largest window of 32,768, so the window slides at every
      // size tested. The added round number makes each message a little different in length.
      const Data message = bytesOf(repetitiveText(40'000 + static_cast<std::size_t>(round)));
      auto deflated = sender.compress(message);
      ASSERT_TRUE(deflated) << bits;
      // Guards the next line, which steps back four bytes from the end.
      ASSERT_GE(deflated->size(), 4u);
      EXPECT_NE(Data(deflated->end() - 4, deflated->end()), test::hex("00 00 FF FF")) << bits;
      EXPECT_LT(deflated->size(), message.size() / 4) << bits;
      EXPECT_EQ(receiver.decompress(*deflated, true), message) << bits;
    }
  }
}

TEST(WSCompressionTest, EmptyPayloads) {
  auto compression = negotiated("permessage-deflate");
  EXPECT_EQ(compression.compress(Data{}), Data{});
  // The same object must inflate a real message further down, so this empty final call may leave
  // nothing half read in the stream.
  EXPECT_EQ(compression.decompress(Data{}, true), Data{});
  auto sender = negotiated("permessage-deflate");
  auto deflated = sender.compress(bytesOf("tail follows"));
  ASSERT_TRUE(deflated);
  // The compressed bytes end before an empty final fragment, which brings the tail.
  EXPECT_EQ(compression.decompress(*deflated, false), bytesOf("tail follows"));
  EXPECT_EQ(compression.decompress(Data{}, true), Data{});
  auto next = sender.compress(bytesOf("tail follows again"));
  ASSERT_TRUE(next);
  // The next message through the same pair shows that the empty final fragment disturbed neither
  // the window nor the position in the stream.
  EXPECT_EQ(compression.decompress(*next, true), bytesOf("tail follows again"));
}

TEST(WSCompressionTest, MessageWhoseSenderKeptTheFlushTailStillDecompresses) {
  auto sender = negotiated("permessage-deflate");
  auto first = sender.compress(bytesOf("first"));
  auto second = sender.compress(bytesOf("second"));
  ASSERT_TRUE(first && second);
  first->insert(first->end(), {0x00, 0x00, 0xFF, 0xFF});
  auto receiver = negotiated("permessage-deflate");
  EXPECT_EQ(receiver.decompress(*first, false), bytesOf("first"));
  EXPECT_EQ(receiver.decompress(Data{}, true), Data{});
  // A second flush tail is not neutral in raw deflate: its first 00 opens a stored block, and 00
  // FF FF fill three of the four length bytes, so the block would take its last one from the next
  // message. That this message inflates shows that nothing was left open.
  EXPECT_EQ(receiver.decompress(*second, true), bytesOf("second"));
}

TEST(WSCompressionTest, NoContextTakeoverResetsAfterTheFinalFragmentOnly) {
  // Fragments of one message share the sender's window: the second refers back into the first.
  auto sender = negotiated("permessage-deflate");
  const Data part = bytesOf(scrambledText(3'000));
  auto first = sender.compress(part);
  auto second = sender.compress(part);
  auto nextMessage = sender.compress(part);
  ASSERT_TRUE(first && second && nextMessage);
  // Makes sure the second copy really consists of references into the first. Without that, the
  // failure expected at the end would prove nothing about the window.
  ASSERT_LT(second->size(), first->size() / 4);
  // Only the message's end loses the flush tail.
  first->insert(first->end(), {0x00, 0x00, 0xFF, 0xFF});

  auto receiver = negotiated("permessage-deflate; server_no_context_takeover");
  // This call isn't final, so the window has to stay although the parameter asks for resets; the
  // next fragment depends on it.
  EXPECT_EQ(receiver.decompress(*first, false), part);
  EXPECT_EQ(receiver.decompress(*second, true), part);
  // The window was dropped with the message, so a message that leans on it fails.
  EXPECT_EQ(receiver.decompress(*nextMessage, true), std::nullopt);
}

TEST(WSCompressionTest, ClientNoContextTakeoverMakesEveryMessageStandAlone) {
  auto sender = negotiated("permessage-deflate; client_no_context_takeover");
  const Data message = bytesOf(repetitiveText(5'000));
  auto first = sender.compress(message);
  auto second = sender.compress(message);
  ASSERT_TRUE(first && second);
  // Equal bytes show that the second call started from an empty window. With a kept one, the
  // repeated message would shrink to references into the first.
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(negotiated("permessage-deflate").decompress(*second, true), message);
}

TEST(WSCompressionTest, CorruptStreamAndOversizedMessageFail) {
  // The lowest three bits of the first byte are the block header, and all three are set: block
  // type 11 is reserved in DEFLATE, so inflating fails at once.
  EXPECT_EQ(negotiated("permessage-deflate").decompress(test::hex("FF FF FF FF 00"), true), std::nullopt);

  auto deflated = negotiated("permessage-deflate").compress(Data(100'000, 'x'));
  ASSERT_TRUE(deflated);
  // The limit counts inflated bytes. The input is far smaller than 50,000 bytes, but it grows to
  // 100,000.
  auto small = Decompressor::make(15, 50'000);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->decompress(*deflated, true), std::nullopt);
}

// A delegate with a real inflater in place of a fake one. The error pointer is handed on, so the
// inflater can say why it failed: the tests below expect 1007 for corrupt bytes and 1009 for a
// message past the cap.
class InflatingRecorder : public FrameCollectorDelegate {
public:
  void didForm(FrameCollectorEvent event) override { events.push_back(std::move(event)); }
  std::optional<Data> decompress(const Data& data, bool isFinal, WSError* error) override {
    return compression.decompress(data, isFinal, error);
  }
  // Resets after every message, because the tests feed it messages from separate senders that
  // share no window.
  WSCompression compression = negotiated("permessage-deflate; server_no_context_takeover");
  std::vector<FrameCollectorEvent> events;
};

Frame compressedFrame(FrameOpCode opcode, Data payload, bool fin) {
  Frame f;
  f.opcode = opcode;
  f.isFin = fin;
  // Only the first frame of a message is marked as compressed, as in the protocol; the continue
  // frames take it over from there.
  f.needsDecompression = opcode != FrameOpCode::continueFrame;
  // Must come before the move below, after which the size of the payload can't be relied on.
  f.payloadLength = payload.size();
  f.payload = std::move(payload);
  return f;
}

TEST(WSCompressionTest, UndecompressableMessageIsAnEncodingErrorNeverTheRawBytes) {
  auto recorder = std::make_shared<InflatingRecorder>();
  FrameCollector collector;
  collector.setDelegate(recorder);
  collector.add(compressedFrame(FrameOpCode::textFrame, test::hex("FF FF FF FF"), true));
  auto good = negotiated("permessage-deflate").compress(bytesOf("after"));
  ASSERT_TRUE(good);
  // Comes from a fresh sender, so it inflates only if the failed message before it left no state
  // behind in the inflater or the collector.
  collector.add(compressedFrame(FrameOpCode::textFrame, *good, false));
  collector.add(compressedFrame(FrameOpCode::continueFrame, Data{}, true));
  EXPECT_THAT(recorder->events,
              ::testing::ElementsAre(
                  FrameCollectorEvent::error(WSError{ErrorType::compressionError, "Error on decompressing", 1007}),
                  FrameCollectorEvent::text("after")));
}

// An inflated message is held to the cap of a plain one and refused with
// the same code past it, not taken for a corrupt one; also when the cap is
// crossed inside a later fragment.
TEST(WSCompressionTest, MessageThatInflatesPastTheCapIsTooBigNotCorrupt) {
  constexpr std::size_t cap = FrameCollector::maxMessageSize;
  const auto tooBig = FrameCollectorEvent::error(
      WSError{ErrorType::protocolError, "message is longer than the maximum of 16777216 bytes", 1009});
  const struct {
    const char* name;
    std::size_t size;
    bool split;  // the deflated bytes in two fragments
  } cases[] = {
      {"at the cap", cap, false},
      {"one byte over", cap + 1, false},
      {"over in its second fragment", cap + 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto recorder = std::make_shared<InflatingRecorder>();
    FrameCollector collector;
    collector.setDelegate(recorder);
    // A run of one byte deflates to roughly a thousandth, so the frames stay small and just the
    // inflated size comes near the cap. Half of the deflated bytes hold about half of the message,
    // which puts the crossing into the second fragment when split.
    auto deflated = negotiated("permessage-deflate").compress(Data(c.size, 'x'));
    ASSERT_TRUE(deflated);
    // Without a split this is the end of the data, so the first frame carries everything and is
    // final.
    const auto half =
        deflated->begin() + static_cast<std::ptrdiff_t>(c.split ? deflated->size() / 2 : deflated->size());
    collector.add(compressedFrame(FrameOpCode::binaryFrame, Data(deflated->begin(), half), !c.split));
    if (c.split) collector.add(compressedFrame(FrameOpCode::continueFrame, Data(half, deflated->end()), true));
    ASSERT_EQ(recorder->events.size(), 1u);
    // Sizes only: a message of megabytes is not printed.
    const auto* binary = recorder->events[0].as<FrameCollectorEvent::Binary>();
    if (c.size <= cap) {
      ASSERT_TRUE(binary);
      EXPECT_EQ(binary->data.size(), c.size);
    } else {
      EXPECT_TRUE(recorder->events[0] == tooBig) << (binary ? "delivered" : "another error");
    }
  }
}

}  // namespace
}  // namespace websocket
