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

}  // namespace
