/*
 * Exercises the process-wide sinks for console and log lines and the helper that shortens long
 * text. A test that installs a sink keeps what setSink returned and puts it back, or calls
 * resetSink, because later tests in the process print through the same one. Output is collected by
 * pointing standard error at a temporary file, by a lambda that appends to a local, or by
 * ConsoleCapture. The threaded tests join their workers before they examine the result.
 */
#include "platform/foundation/Console.hpp"
#include "platform/foundation/VisibleText.hpp"
#include "platform/log/LogSink.hpp"

#include <gmock/gmock.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What `write` puts on standard error.
std::string standardErrorOf(const std::function<void()>& write) {
  // Text still buffered goes to the real standard error first, so it cannot turn up in the
  // captured string.
  std::fflush(stderr);
  // Swapping the descriptor rather than the stream catches stdio output and direct writes alike;
  // the duplicate is what the original is restored from.
  const int saved = ::dup(STDERR_FILENO);
  std::FILE* file = std::tmpfile();
  ::dup2(::fileno(file), STDERR_FILENO);
  write();
  // Must come before the descriptor is put back, or buffered output would miss the temporary file.
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  // Both descriptors share one file offset, which the writes left at the end.
  std::rewind(file);
  std::string written;
  // An int keeps a 0xFF byte distinct from EOF.
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) written.push_back(static_cast<char>(c));
  std::fclose(file);
  return written;
}

// A bot's text goes into console and log lines; where they reach a terminal,
// its control sequences show instead of acting on it.
TEST(ConsoleTest, TheStandardErrorSinksShowControlSequencesInsteadOfSendingThem) {
  // The literal is split because a hex escape swallows every hex digit after it: the 2 of "2J"
  // would join \x9b.
  const std::string peerText =
      "\x1b]0;title\x07<b>caf\xC3\xA9</b>\tok\xC2\x9b"
      "2J";
  const std::string shown = "\\x1b]0;title\\x07<b>caf\xC3\xA9</b>\tok\\u009b2J";
  // With a null sink, lines go to standard error.
  const auto console = Console::setSink(nullptr);
  EXPECT_EQ(standardErrorOf([&] { Console::print("Parsing HTML: " + peerText); }), "Parsing HTML: " + shown + "\n");
  Console::setSink(console);
  const auto log = log::LogSink::setSink(nullptr);
  EXPECT_EQ(standardErrorOf([&] {
              log::LogSink::write({"talvik", "chat", log::LogType::error, peerText});
            }),
            "talvik[chat] error: " + shown + "\n");
  log::LogSink::setSink(log);
}

// A line carries the start of a long text a peer sent, ending where a
// character ends, and the whole text's length.
TEST(ConsoleTest, AnExcerptIsTheTextOrItsStartAndLength) {
  const std::string e = "\xC3\xA9";             // two bytes
  const std::string grin = "\xF0\x9F\x98\x81";  // four bytes
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"short", "abc", "abc"},
      {"as long as the bound", "abcdefgh", "abcdefgh"},
      {"longer", "abcdefghij", "abcdefgh... (10 bytes)"},
      {"a character across the bound", "abcdefg" + e + "x", "abcdefg... (10 bytes)"},
      {"a character that ends at the bound", "abcdef" + e + "x", "abcdef" + e + "... (9 bytes)"},
      {"four bytes across the bound", "abcdef" + grin, "abcdef... (10 bytes)"},
      {"not UTF-8", std::string(10, '\x80'), std::string(5, '\x80') + "... (10 bytes)"},
  };
  // With a bound of 8, "abcdefg" plus a two-byte character would be cut in its middle, so 7 bytes
  // stay. Ten stray continuation bytes keep 5: the cut goes back 3, as far as a four-byte
  // character could need.
  for (const auto& c : cases) EXPECT_EQ(excerpt(c.text, 8), c.expected) << c.name;
}

TEST(ConsoleTest, CaptureCollectsExactLinesAndRestoresThePreviousSink) {
  std::vector<std::string> outer;
  // Stands for a sink that was there before. It must receive "after" alone: a capture that passed
  // its lines on, or did not put this sink back, would change that.
  const auto original = Console::setSink([&outer](std::string_view line) { outer.emplace_back(line); });
  {
    ConsoleCapture capture;
    Console::print("Session: Cleared message operation queue");
    Console::print("");
    Console::print("two\nparts");
    EXPECT_THAT(capture.lines(), ElementsAre("Session: Cleared message operation queue", "", "two\nparts"));
    EXPECT_TRUE(capture.contains(""));
    capture.clear();
    EXPECT_THAT(capture.lines(), IsEmpty());
  }
  Console::print("after");
  Console::setSink(original);
  EXPECT_THAT(outer, ElementsAre("after"));
}

TEST(ConsoleTest, CapturesOutOfOrderLeaveNoDanglingSink) {
  auto first = std::make_unique<ConsoleCapture>();
  auto second = std::make_unique<ConsoleCapture>();
  first.reset();
  second.reset();  // puts back the first capture's sink, whose store it shares
  Console::print("into the retired capture");
  // The retired capture's sink is still installed here and would swallow the lines of later tests.
  Console::resetSink();
}

TEST(ConsoleTest, LinesFromThreadsArriveWholeAndNoneIsLost) {
  constexpr int threads = 8;
  constexpr int linesPerThread = 500;
  // A sink that writes a line in pieces shows any interleaving.
  std::string stream;
  // The sink takes no lock and yields after each character, so lines stay whole only if print
  // admits one caller at a time.
  const auto original = Console::setSink([&stream](std::string_view line) {
    for (char c : line) {
      stream.push_back(c);
      std::this_thread::yield();
    }
    stream.push_back('\n');
  });
  {
    // The threads join at the end of this block, so the stream is complete before it is parsed.
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([t] {
        const std::string line = "thread " + std::to_string(t) + " says hello";
        for (int i = 0; i < linesPerThread; ++i) {
          Console::print(line);
        }
      });
    }
  }
  Console::setSink(original);

  std::vector<int> counts(threads, 0);
  std::size_t start = 0;
  while (start < stream.size()) {
    const auto end = stream.find('\n', start);
    const auto line = stream.substr(start, end - start);
    int t = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d says hello", &t), 1) << line;
    // sscanf returns 1 once the number is read, even if the words after it differ, so the whole
    // line is compared too.
    ASSERT_EQ(line, "thread " + std::to_string(t) + " says hello");
    ++counts[static_cast<std::size_t>(t)];
    start = end + 1;
  }
  EXPECT_THAT(counts, ::testing::Each(linesPerThread));
}

TEST(ConsoleTest, CaptureIsSafeToReadWhileThreadsPrint) {
  ConsoleCapture capture;
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < 4; ++t) {
      workers.emplace_back([] {
        for (int i = 0; i < 200; ++i) {
          Console::print("line");
        }
      });
    }
    // These reads overlap the workers' appends; their results don't matter. The count is checked
    // after the join: 4 threads of 200 lines make 800.
    for (int i = 0; i < 50; ++i) {
      (void)capture.lines();
    }
  }
  EXPECT_EQ(capture.lines().size(), 800u);
}

}  // namespace
}  // namespace platform
