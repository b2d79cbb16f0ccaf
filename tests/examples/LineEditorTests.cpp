#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "LineEditor.hpp"
#include "TerminalOutput.hpp"

namespace {

// The keys of a terminal, as they arrive, and the lines they make.
std::vector<std::string> linesFromKeys(const std::string& keys) {
  std::ostringstream screen;
  chatcli::TerminalOutput output(screen, true);
  std::vector<std::string> lines;
  chatcli::LineEditor editor(output, {[&lines](const std::string& line) { lines.push_back(line); }, [] {}});
  editor.feed(keys);
  return lines;
}

TEST(LineEditorTest, EscapeSequencesLeaveNothingAndALoneEscSwallowsNoKey) {
  const struct {
    const char* name;
    std::string keys;
    std::vector<std::string> lines;
  } cases[] = {
      {"arrows and function keys", "qu\x1b[D\x1bOAe\x1bOPs\x1b[1;5C\n", {"ques"}},
      {"Esc, Enter", "\x1b\njoke\n", {"", "joke"}},
      {"Esc, Enter as a carriage return", "\x1b\rjoke\r", {"", "joke"}},
      {"a sequence cut short by Enter", "\x1b[1;\njoke\n", {"", "joke"}},
      {"Esc, Backspace", "ab\x1b\x7f\n", {"a"}},
      {"Esc, then an arrow", "\x1b\x1b[Aok\n", {"ok"}},
      {"Esc, then a letter beyond ASCII", "\x1b\xC3\xA9t\xC3\xA9\n", {"\xC3\xA9t\xC3\xA9"}},
  };
  for (const auto& row : cases) EXPECT_EQ(linesFromKeys(row.keys), row.lines) << row.name;
}

// The screen as the reader sees it, with the cursor moves and carriage
// returns left out: an erased prompt stays in the text.
std::string withoutCursorMoves(const std::string& screen) {
  std::string text;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (screen[i] == '\x1b') {
      // Esc, '[', parameters, then a final byte in '@'..'~'.
      for (i += 2; i < screen.size() && (screen[i] < '@' || screen[i] > '~');) ++i;
    } else if (screen[i] != '\r') {
      text += screen[i];
    }
  }
  return text;
}

// A paste brings a line and its Enter in one read: the line is shown on the
// prompt before it is taken, as one typed key by key is.
TEST(LineEditorTest, ALineThatComesWithItsEnterIsShownOnThePrompt) {
  const struct {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> shown;
  } cases[] = {
      {"one line", {"hello there\r"}, {"> hello there\n"}},
      {"after typed keys", {"hel", "lo there\r"}, {"> hello there\n"}},
      {"two lines", {"one\rtwo\r"}, {"> one\n", "> two\n"}},
      {"a line and the start of the next", {"one\rtw"}, {"> one\n", "> tw"}},
  };
  for (const auto& row : cases) {
    std::ostringstream screen;
    chatcli::TerminalOutput output(screen, true);
    std::vector<std::string> lines;
    chatcli::LineEditor editor(output, {[&lines](const std::string& line) { lines.push_back(line); }, [] {}});
    output.showPrompt();
    for (const auto& read : row.reads) editor.feed(read);
    const auto text = withoutCursorMoves(screen.str());
    std::size_t at = 0;
    for (const auto& expected : row.shown) {
      at = text.find(expected, at);
      EXPECT_NE(at, std::string::npos) << row.name << ": no \"" << expected << "\" in order in:\n" << text;
      if (at == std::string::npos) break;
      at += expected.size();
    }
  }
}

}  // namespace
