/*
 * Drives the collector that joins frames into messages, with hand-made frames and a delegate that
 * records what comes out. Frames go in one by one; a text or binary message comes out with its
 * final fragment, while control frames pass at once, even between fragments. Errors are events
 * too: they drop the open message, and the collector must then take a new one, which several tests
 * check by sending it. The cap and the UTF-8 check apply to the joined message.
 */
#include <gmock/gmock.h>

#include "tests/websocket/Bytes.hpp"
#include "websocket/FrameCollector.hpp"

namespace websocket {
namespace {

using test::bytesOf;
using Event = FrameCollector::Event;

// The close code is a field of the frame, so the payload of a close frame is the reason alone. The
// payload length is set to match, as a parsed frame would have it.
Frame frame(FrameOpCode opcode, std::string_view payload, bool fin = true, bool compressed = false,
            std::uint16_t closeCode = 1000) {
  Frame f;
  f.opcode = opcode;
  f.isFin = fin;
  f.payload = bytesOf(payload);
  f.payloadLength = payload.size();
  f.needsDecompression = compressed;
  f.closeCode = closeCode;
  return f;
}

Event protocolError(const char* message, std::uint16_t code = 1002) {
  return Event::error(WSError{ErrorType::protocolError, message, code});
}
const Event notUtf8 = protocolError("not valid UTF-8 data", 1007);

class Recorder : public FrameCollectorDelegate {
public:
  void didForm(Event event) override { events.push_back(std::move(event)); }
  // A fake inflater that puts "<" before its input, so the result shows which bytes went through
  // it and in how many calls. It records the final flag as well and doesn't fail.
  std::optional<Data> decompress(const Data& data, bool isFinal, WSError*) override {
    decompressCalls.emplace_back(std::string(data.begin(), data.end()), isFinal);
    Data inflated = bytesOf("<");
    inflated.insert(inflated.end(), data.begin(), data.end());
    return inflated;
  }
  std::vector<Event> events;
  std::vector<std::pair<std::string, bool>> decompressCalls;
};

class FrameCollectorTest : public ::testing::Test {
protected:
  void SetUp() override { collector.setDelegate(recorder); }
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  FrameCollector collector;
};

TEST_F(FrameCollectorTest, PingBetweenFragmentsPassesAtOnceAndTheMessageStillCompletes) {
  collector.add(frame(FrameOpCode::textFrame, "Hel", false));
  collector.add(frame(FrameOpCode::ping, "p"));
  collector.add(frame(FrameOpCode::continueFrame, "lo"));
  // The ping comes first in the list, since the text is complete only with its last fragment.
  EXPECT_THAT(recorder->events, ::testing::ElementsAre(Event::ping(bytesOf("p")), Event::text("Hello")));
}

TEST_F(FrameCollectorTest, Utf8SplitAcrossFragmentsDecodes) {
  // C3 opens a two-byte character and A9 completes it. Neither fragment is valid UTF-8 by itself,
  // so the check must carry the open character over.
  collector.add(frame(FrameOpCode::textFrame, "\xC3", false));
  collector.add(frame(FrameOpCode::continueFrame, "\xA9"));
  EXPECT_THAT(recorder->events, ::testing::ElementsAre(Event::text("\xC3\xA9")));
}

TEST_F(FrameCollectorTest, BinaryAndPongPassThrough) {
  collector.add(frame(FrameOpCode::binaryFrame, "\x01\x02"));
  collector.add(frame(FrameOpCode::pong, ""));
  EXPECT_THAT(recorder->events, ::testing::ElementsAre(Event::binary(bytesOf("\x01\x02")), Event::pong(Data{})));
}

TEST_F(FrameCollectorTest, ContinueWithoutMessageIsAnErrorAndLeavesTheCollectorReady) {
  collector.add(frame(FrameOpCode::continueFrame, "x"));
  collector.add(frame(FrameOpCode::textFrame, "ok"));
  EXPECT_THAT(recorder->events,
              ::testing::ElementsAre(protocolError("first frame can't be a continue frame"), Event::text("ok")));
}

TEST_F(FrameCollectorTest, NewMessageInsideAFragmentedOneDropsTheOpenMessage) {
  collector.add(frame(FrameOpCode::textFrame, "part", false));
  collector.add(frame(FrameOpCode::binaryFrame, "x"));
  collector.add(frame(FrameOpCode::textFrame, "next"));
  // One error covers both messages: the binary frame that broke in is not delivered, and "part"
  // doesn't turn up in front of "next".
  EXPECT_THAT(recorder->events,
              ::testing::ElementsAre(protocolError("second and beyond of fragment message must be a continue frame"),
                                     Event::text("next")));
}

TEST_F(FrameCollectorTest, InvalidUtf8TextIsAnError) {
  // These bytes would encode U+D800, which UTF-8 doesn't allow although the byte pattern looks
  // like a three-byte character.
  collector.add(frame(FrameOpCode::textFrame, "\xED\xA0\x80"));  // a surrogate
  EXPECT_THAT(recorder->events, ::testing::ElementsAre(notUtf8));
}

// Invalid text fails in the fragment that brings the bad byte, not at the
// message's end; a character cut by a fragment's end is not yet invalid.
TEST_F(FrameCollectorTest, FragmentedTextFailsAtTheFirstFragmentThatCanNoLongerBeValid) {
  // What may follow depends on the lead byte. E2 82 waits for a third byte, and "(" can't be one.
  // After ED the second byte must lie in 80 to 9F, so A0 fails before the third is seen. F0 9F 98
  // is three bytes of four and valid so far; it fails just because the message ends there, so the
  // error belongs to fragment 2.
  const struct {
    const char* name;
    std::vector<std::string> fragments;
    std::size_t failsAt;  // the fragment whose add reports the error
    bool compressed = false;
  } cases[] = {
      {"bad byte in the first", {"a\xFF", "b", "c"}, 0},
      {"bad byte in the middle", {"ab", "\xC0\x80", "c"}, 1},
      {"character cut, then continued wrongly", {"\xE2\x82", "(", "c"}, 1},
      {"character cut after its lead, then a wrong second byte", {"\xED", "\xA0\x80", "c"}, 1},
      {"character left open by the last", {"ok", "\xF0\x9F", "\x98"}, 2},
      // The delegate's inflater prepends "<": the check reads inflated bytes.
      {"compressed, bad byte in the second", {"a", "\xFF", "c"}, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->events.clear();
    for (std::size_t i = 0; i < c.fragments.size(); ++i) {
      const bool last = i + 1 == c.fragments.size();
      // The compressed flag goes on the first frame alone. In the last case the fragments inflate
      // to "<a" and "<\xFF", so the error must still come from the second.
      collector.add(frame(i == 0 ? FrameOpCode::textFrame : FrameOpCode::continueFrame, c.fragments[i], last,
                          c.compressed && i == 0));
      if (i == c.failsAt) {
        EXPECT_THAT(recorder->events, ::testing::ElementsAre(notUtf8));
        // The rest of the message isn't sent: the error must be there already, without waiting for
        // the final fragment.
        break;
      }
      EXPECT_THAT(recorder->events, ::testing::IsEmpty()) << "after fragment " << i;
    }
    // Starts the next case with no open message, even if this one did not report its error.
    collector.reset();
  }
  // The collector is ready for a new message.
  recorder->events.clear();
  collector.add(frame(FrameOpCode::textFrame, "\xC3", false));
  collector.add(frame(FrameOpCode::continueFrame, "\xA9"));
  EXPECT_THAT(recorder->events, ::testing::ElementsAre(Event::text("\xC3\xA9")));
}

// The cap holds for the joined message, however the peer cuts it: each
// fragment may be small. Past it the message is dropped and the collector is
// ready for the next one.
TEST_F(FrameCollectorTest, MessageOfManyFragmentsIsHeldToTheMessageCap) {
  // Sixteen fragments of this size make 16,777,216 bytes, exactly the maximum named in the error
  // text.
  constexpr std::size_t mebibyte = 1024 * 1024;
  const std::string fragment(mebibyte, 'a');
  const Event tooBig = protocolError("message is longer than the maximum of 16777216 bytes", 1009);
  const struct {
    const char* name;
    FrameOpCode opcode;
    std::size_t extra;  // bytes behind 16 fragments of 1 MiB, in a last fragment
    bool fits;
  } cases[] = {
      {"binary at the cap", FrameOpCode::binaryFrame, 0, true},
      {"binary one byte over", FrameOpCode::binaryFrame, 1, false},
      {"text one byte over", FrameOpCode::textFrame, 1, false},
      {"binary 17 MiB", FrameOpCode::binaryFrame, mebibyte, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->events.clear();
    for (int i = 0; i < 16; ++i) {
      // The sixteenth fragment is final only if nothing follows. With extra bytes the message is
      // still open at the cap, and the fragment after it takes it over.
      collector.add(frame(i == 0 ? c.opcode : FrameOpCode::continueFrame, fragment, i == 15 && c.extra == 0));
    }
    if (c.extra > 0) collector.add(frame(FrameOpCode::continueFrame, std::string(c.extra, 'b')));
    // One event in total: a message over the cap gives a single error and no partial delivery.
    ASSERT_EQ(recorder->events.size(), 1u);
    // Sizes only: a message of megabytes is not printed.
    const auto* binary = recorder->events[0].as<Event::Binary>();
    const auto* text = recorder->events[0].as<Event::Text>();
    // Zero if the event is neither binary nor text, as for the error; it also tells in a failure
    // message how much got through.
    const std::size_t delivered = binary ? binary->data.size() : text ? text->string.size() : 0;
    if (c.fits) {
      EXPECT_EQ(delivered, 16 * mebibyte);
    } else {
      EXPECT_TRUE(recorder->events[0] == tooBig) << "a message of " << delivered << " bytes was delivered";
    }
    // The text must arrive as a new message, so nothing of the refused one may count towards its
    // size.
    collector.add(frame(FrameOpCode::textFrame, "next"));
    EXPECT_EQ(recorder->events.back(), Event::text("next"));
  }
}

TEST_F(FrameCollectorTest, CloseCarriesReasonAndCode) {
  collector.add(frame(FrameOpCode::connectionClose, "bye", true, false, 4001));
  EXPECT_THAT(recorder->events, ::testing::ElementsAre(Event::closed("bye", 4001)));
}

TEST_F(FrameCollectorTest, CloseReasonThatIsNotUtf8IsAnError) {
  collector.add(frame(FrameOpCode::connectionClose, "\xFF", true, false, 1000));
  // The reason is held to the same UTF-8 rule as text, and the error takes the place of the close
  // event, so the peer's code 1000 is not delivered.
  EXPECT_THAT(recorder->events, ::testing::ElementsAre(notUtf8));
}

TEST_F(FrameCollectorTest, CompressedMessageGoesThroughTheDelegatePerFragment) {
  collector.add(frame(FrameOpCode::textFrame, "a", false, true));
  // Not marked as compressed itself, yet it must go through the inflater, since the first frame
  // decides for the whole message. The final flag handed to the delegate follows the frame's.
  collector.add(frame(FrameOpCode::continueFrame, "b", true, false));
  EXPECT_THAT(recorder->decompressCalls,
              ::testing::ElementsAre(std::make_pair(std::string("a"), false), std::make_pair(std::string("b"), true)));
  EXPECT_THAT(recorder->events, ::testing::ElementsAre(Event::text("<a<b")));
}

TEST_F(FrameCollectorTest, ResetDropsTheOpenMessage) {
  collector.add(frame(FrameOpCode::textFrame, "old", false));
  // Drops the message silently: no event comes of it, and the text after it counts as a first
  // frame, not as an intrusion into an open message.
  collector.reset();
  collector.add(frame(FrameOpCode::textFrame, "new"));
  EXPECT_THAT(recorder->events, ::testing::ElementsAre(Event::text("new")));
}

}  // namespace
}  // namespace websocket
