#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

#include "LineEditor.hpp"
#include "Options.hpp"
#include "TerminalOutput.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/log/LogSink.hpp"

namespace {

struct ShownText {
  const char* name;
  std::string text;
  std::string shown;
};

// What a peer may send and how the terminal shows it.
const ShownText shownTexts[] = {
    {"a window title, ended by BEL", "\x1b]0;pwned\x07hi", "\\x1b]0;pwned\\x07hi"},
    {"a cleared screen and a line faked over the row", "\x1b[2J\r-- connection: closed",
     "\\x1b[2J\\x0d-- connection: closed"},
    {"a clipboard write, ended by ST", "\x1b]52;c;aGk=\x1b\\", "\\x1b]52;c;aGk=\\x1b\\"},
    {"backspace, NUL and DEL", std::string("ab\x08\x7f\x00", 5), "ab\\x08\\x7f\\x00"},
    {"C1 controls as characters", "\xc2\x9b" "2J\xc2\x85\xc2\x80", "\\u009b2J\\u0085\\u0080"},
    {"a lone 0x9b byte", "\x9b" "2J", "\\x9b2J"},
    {"a character cut short, an overlong form and a surrogate", "\xe6\xbc.\xc0\x9b.\xed\xa0\x80",
     "\\xe6\\xbc.\\xc0\\x9b.\\xed\\xa0\\x80"},
    {"a value above U+10FFFF and a character cut short by the end", "\xf4\x90\x80\x80.\xf0\x9f\x99",
     "\\xf4\\x90\\x80\\x80.\\xf0\\x9f\\x99"},
    {"line feed and tab", "a\tb\nc", "a\tb\nc"},
    {"any script, emoji, marks and a no-break space", "Grüße 漢字 مرحبا שלום 🙂 e\u0301\u00a0!",
     "Grüße 漢字 مرحبا שלום 🙂 e\u0301\u00a0!"},
};

TEST(TerminalOutputTest, ControlCharactersAndBytesThatAreNotUtf8ShowAsEscapes) {
  for (const auto& row : shownTexts) {
    std::ostringstream stream;
    chatcli::TerminalOutput output(stream, false);
    output.line(row.text);
    EXPECT_EQ(stream.str(), row.shown + "\n") << row.name;
  }
}

// The prompt shows the typed text too: what the line editor lets through of
// a paste may hold C1 controls or bytes that are not UTF-8.
TEST(TerminalOutputTest, TheTypedTextShowsItsControlCharactersAsEscapes) {
  for (const auto& row : shownTexts) {
    if (row.text.find('\n') != std::string::npos) continue;
    std::ostringstream stream;
    chatcli::TerminalOutput output(stream, true);
    output.setTyped(row.text);
    const auto drawn = stream.str();
    EXPECT_EQ(drawn.substr(drawn.rfind("> ")), "> " + row.shown) << row.name;
  }
}

// The library's lines go to standard error, which is the terminal too, and
// may quote what the backend answered or what the user sent.
TEST(TerminalOutputTest, TheLibrarysLinesShowControlCharactersAsEscapes) {
  using platform::log::LogType;
  std::ostringstream errors;
  auto* standardError = std::cerr.rdbuf(errors.rdbuf());
  chatcli::routeLibraryOutput(false);
  platform::log::LogSink::write({"talvik", "HTTPClient", LogType::error, "body: \x1b[2J\xc2\x9b"});
  chatcli::routeLibraryOutput(true);
  platform::Console::print("frame: \x1b]0;pwned\x07");
  platform::log::LogSink::write({"talvik", "HTTPClient", LogType::debug, "answer: \x9b" "2J"});
  std::cerr.rdbuf(standardError);
  platform::log::LogSink::resetSink();
  platform::Console::resetSink();
  // Asked for all, the library says so on a line of its own first.
  for (const auto* line :
       {"body: \\x1b[2J\\u009b\n", "\nframe: \\x1b]0;pwned\\x07\n", "\ntalvik[HTTPClient] debug: answer: \\x9b2J\n"}) {
    EXPECT_NE(errors.str().find(line), std::string::npos) << line << " in:\n" << errors.str();
  }
}

// The width TerminalOutput wraps at: that of the terminal on standard output, else 80.
std::size_t outputColumns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// A terminal's screen, as far as the prompt uses one (ASCII only): text wraps
// at the right edge, where the cursor waits in the last column until the next
// character comes; a line feed also returns the carriage; "ESC [ n A" moves
// up and "ESC [ J" clears to the end of the screen.
class FakeScreen {
public:
  explicit FakeScreen(std::size_t columns) : columns_(columns) {}

  void write(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t count = 0;
        for (i += 2; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i) count = count * 10 + (bytes[i] - '0');
        if (i < bytes.size()) control(bytes[i], count);
      } else {
        character(bytes[i]);
      }
    }
  }
  // The rows from the top, without the empty ones at the bottom.
  std::vector<std::string> rows() const {
    auto rows = rows_;
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

private:
  void control(char final, std::size_t count) {
    waitingToWrap_ = false;
    if (final == 'A') {
      row_ -= std::min(row_, std::max<std::size_t>(count, 1));
    } else if (final == 'J') {
      rows_[row_].resize(std::min(column_, rows_[row_].size()));
      rows_.resize(row_ + 1);
    }
  }
  void character(char byte) {
    if (byte == '\r') {
      column_ = 0;
      waitingToWrap_ = false;
    } else if (byte == '\n') {
      nextRow();
    } else {
      if (waitingToWrap_) nextRow();
      auto& row = rows_[row_];
      if (row.size() <= column_) row.resize(column_ + 1, ' ');
      row[column_] = byte;
      if (column_ + 1 < columns_) {
        ++column_;
      } else {
        waitingToWrap_ = true;
      }
    }
  }
  void nextRow() {
    ++row_;
    column_ = 0;
    waitingToWrap_ = false;
    if (rows_.size() <= row_) rows_.resize(row_ + 1);
  }

  const std::size_t columns_;
  std::vector<std::string> rows_{""};
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  bool waitingToWrap_ = false;
};

// The prompt is erased by the rows it took on the screen, whatever the text
// it is redrawn with: the line above it stays, and no old row is left.
TEST(TerminalOutputTest, ThePromptsRedrawErasesExactlyTheRowsItDrew) {
  const auto columns = outputColumns();
  std::ostringstream stream;
  chatcli::TerminalOutput output(stream, true);
  chatcli::LineEditor editor(output, {[](const std::string&) {}, [] {}});
  const std::string above = "-- connection: connected";
  // With "> " in front it fills the first row; one more key starts the second.
  const std::string rowFull(columns - 2, 'a');
  const struct {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> rows;
  } steps[] = {
      {"the prompt under a line", [&] { output.line(above); }, {above, "> "}},
      {"typed up to the row's end", [&] { editor.feed(rowFull); }, {above, "> " + rowFull}},
      {"one more key", [&] { editor.feed("b"); }, {above, "> " + rowFull, "b"}},
      {"a line arriving", [&] { output.line("news"); }, {above, "news", "> " + rowFull, "b"}},
      {"back onto one row", [&] { editor.feed("\x7f"); }, {above, "news", "> " + rowFull}},
      // Typed, the byte takes one column and the row stays full; shown as
      // "\x9b" it takes four and wraps.
      {"a byte shown wider than typed", [&] { editor.feed("\x15" + std::string(columns - 3, 'a') + "\x9b"); },
       {above, "news", "> " + std::string(columns - 3, 'a') + "\\", "x9b"}},
      {"a line under it", [&] { output.line("more"); },
       {above, "news", "more", "> " + std::string(columns - 3, 'a') + "\\", "x9b"}},
      {"over the edge, then leaving", [&] { editor.feed("b"); output.closePrompt(); }, {above, "news", "more"}},
  };
  FakeScreen screen(columns);
  for (const auto& step : steps) {
    step.act();
    screen.write(stream.str());
    stream.str("");
    EXPECT_EQ(screen.rows(), step.rows) << step.name;
  }
}

}  // namespace
