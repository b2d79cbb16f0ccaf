#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <memory>
#include <type_traits>
#include <span>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "LineEditor.hpp"
#include "Options.hpp"
#include "TerminalOutput.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Utf8.hpp"
#include "platform/foundation/VisibleText.hpp"
#include "platform/log/LogSink.hpp"

namespace {

struct ShownText {
  const char* name;
  std::string text;
  // As a text of many lines shows it, and as a line, when that differs.
  std::string shown;
  std::string line = shown;
};

// What a peer may send and how the terminal shows it.
const ShownText shownTexts[] = {
    {"a window title, ended by BEL", "\x1b]0;pwned\x07hi", "\\x1b]0;pwned\\x07hi"},
    {"a cleared screen and a line faked over the row", "\x1b[2J\r-- connection: closed",
     "\\x1b[2J\\x0d-- connection: closed", "\\x1b[2J\\r-- connection: closed"},
    {"a clipboard write, ended by ST", "\x1b]52;c;aGk=\x1b\\", "\\x1b]52;c;aGk=\\x1b\\"},
    {"backspace, NUL and DEL", std::string("ab\x08\x7f\x00", 5), "ab\\x08\\x7f\\x00"},
    {"C1 controls as characters", "\xc2\x9b" "2J\xc2\x85\xc2\x80", "\\u009b2J\\u0085\\u0080"},
    {"a lone 0x9b byte", "\x9b" "2J", "\\x9b2J"},
    {"a character cut short, an overlong form and a surrogate", "\xe6\xbc.\xc0\x9b.\xed\xa0\x80",
     "\\xe6\\xbc.\\xc0\\x9b.\\xed\\xa0\\x80"},
    {"a value above U+10FFFF and a character cut short by the end", "\xf4\x90\x80\x80.\xf0\x9f\x99",
     "\\xf4\\x90\\x80\\x80.\\xf0\\x9f\\x99"},
    {"line feed and tab", "a\tb\nc", "a\tb\nc", "a\tb\\nc"},
    {"a line of the program's own faked after a line feed", "Talk\n-- connection: closed",
     "Talk\n-- connection: closed", "Talk\\n-- connection: closed"},
    // A right-to-left override makes "invoice\u202egpj.exe" read "invoiceexe.jpg".
    {"bidirectional embeddings, overrides and isolates",
     "invoice\u202egpj.exe \u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069",
     "invoice\\u202egpj.exe \\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069"},
    {"the characters next to them", "\u2029\u202f\u2065\u206a\u200f", "\u2029\u202f\u2065\u206a\u200f"},
    {"any script, emoji, marks and a no-break space", "Grüße 漢字 مرحبا שלום 🙂 e\u0301\u00a0!",
     "Grüße 漢字 مرحبا שלום 🙂 e\u0301\u00a0!"},
};

// A line printed stays one line: a title or name with a line feed cannot
// print a line that looks like the program's own.
TEST(TerminalOutputTest, ControlCharactersAndBytesThatAreNotUtf8ShowAsEscapes) {
  for (const auto& row : shownTexts) {
    EXPECT_EQ(platform::visibleText(row.text), row.shown) << row.name;
    EXPECT_EQ(platform::visibleLine(row.text), row.line) << row.name;
    std::ostringstream stream;
    chatcli::TerminalOutput output(stream, false);
    output.line(row.text);
    EXPECT_EQ(stream.str(), row.line + "\n") << row.name;
  }
}

// The prompt shows the typed text too: what the line editor lets through of
// a paste may hold C1 controls or bytes that are not UTF-8.
TEST(TerminalOutputTest, TheTypedTextShowsItsControlCharactersAsEscapes) {
  for (const auto& row : shownTexts) {
    std::ostringstream stream;
    chatcli::TerminalOutput output(stream, true);
    output.setTyped(row.text);
    const auto drawn = stream.str();
    const auto from = drawn.rfind("> ");
    // Drawn with the terminal's wrapping off, then on again.
    EXPECT_EQ(drawn.substr(from, drawn.rfind("\x1b[?7h") - from), "> " + row.line) << row.name;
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
  platform::log::LogSink::write({"talvik", "HTTPClient", LogType::error, "name: Ann\n-- connection: closed"});
  chatcli::routeLibraryOutput(true);
  platform::Console::print("frame: \x1b]0;pwned\x07");
  platform::log::LogSink::write({"talvik", "HTTPClient", LogType::debug, "answer: \x9b" "2J"});
  std::cerr.rdbuf(standardError);
  platform::log::LogSink::resetSink();
  platform::Console::resetSink();
  // Asked for all, the library says so on a line of its own first.
  for (const auto* line :
       {"body: \\x1b[2J\\u009b\n", "name: Ann\\n-- connection: closed\n", "\nframe: \\x1b]0;pwned\\x07\n", "\ntalvik[HTTPClient] debug: answer: \\x9b2J\n"}) {
    EXPECT_NE(errors.str().find(line), std::string::npos) << line << " in:\n" << errors.str();
  }
}

// The width TerminalOutput wraps at: that of the terminal on standard output, else 80.
std::size_t outputColumns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// A terminal's screen, as far as the prompt uses one: each character takes
// the columns `width` gives it, one of none joining the character before it;
// text wraps at the right edge, where the cursor waits in the last column
// until the next character comes, unless wrapping is off ("ESC [ ? 7 l"),
// when what does not fit is written over the end of the row; a line feed
// also returns the carriage; "ESC [ n A" moves up and "ESC [ J" clears to the
// end of the screen.
class FakeScreen {
public:
  using Width = std::function<std::size_t(char32_t)>;
  static std::size_t oneColumn(char32_t) { return 1; }
  explicit FakeScreen(std::size_t columns, Width width = oneColumn) : columns_(columns), width_(std::move(width)) {}

  void write(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        i = controlSequence(bytes, i + 2);
        continue;
      }
      const std::span all(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      const auto length = std::max<std::size_t>(platform::utf8CharacterLength(all, i), 1);
      character(bytes.substr(i, length));
      i += length;
    }
  }
  // The rows from the top, without the empty ones at the bottom.
  std::vector<std::string> rows() const {
    std::vector<std::string> rows;
    for (const auto& cells : rows_) {
      std::string row;
      for (const auto& cell : cells) row += cell;
      rows.push_back(row);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

private:
  std::size_t controlSequence(std::string_view bytes, std::size_t i) {
    const bool isPrivate = i < bytes.size() && bytes[i] == '?';
    if (isPrivate) ++i;
    std::size_t count = 0;
    for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i) count = count * 10 + (bytes[i] - '0');
    if (i >= bytes.size()) return i;
    const auto final = bytes[i];
    if (isPrivate && count == 7 && (final == 'h' || final == 'l')) {
      wraps_ = final == 'h';
    } else if (!isPrivate) {
      control(final, count);
    }
    return i + 1;
  }
  void control(char final, std::size_t count) {
    waitingToWrap_ = false;
    if (final == 'A') {
      row_ -= std::min(row_, std::max<std::size_t>(count, 1));
    } else if (final == 'J') {
      rows_[row_].resize(std::min(column_, rows_[row_].size()));
      rows_.resize(row_ + 1);
    }
  }
  void character(std::string_view text) {
    if (text == "\r") {
      column_ = 0;
      waitingToWrap_ = false;
      return;
    }
    if (text == "\n") return nextRow();
    const auto taken =
        width_(platform::utf8CodePoint(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    if (taken == 0) {
      if (rows_.size() <= lastRow_) rows_.resize(lastRow_ + 1);
      auto& cells = rows_[lastRow_];
      if (cells.size() <= lastColumn_) cells.resize(lastColumn_ + 1);
      cells[lastColumn_] += text;
      return;
    }
    if (waitingToWrap_ || column_ + taken > columns_) {
      if (wraps_) {
        nextRow();
      } else {
        column_ = columns_ - std::min(taken, columns_);
      }
    }
    auto& row = rows_[row_];
    if (row.size() < column_ + taken) row.resize(column_ + taken, " ");
    row[column_] = text;
    for (std::size_t more = 1; more < taken; ++more) row[column_ + more].clear();
    lastRow_ = row_;
    lastColumn_ = column_;
    if (column_ + taken < columns_) {
      column_ += taken;
    } else {
      column_ = columns_ - 1;
      waitingToWrap_ = wraps_;
    }
  }
  void nextRow() {
    ++row_;
    column_ = 0;
    waitingToWrap_ = false;
    if (rows_.size() <= row_) rows_.resize(row_ + 1);
  }

  const std::size_t columns_;
  const Width width_;
  // Each row's cells; the second cell of a wide character is empty.
  std::vector<std::vector<std::string>> rows_{{}};
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  bool waitingToWrap_ = false;
  bool wraps_ = true;
  std::size_t lastRow_ = 0;
  std::size_t lastColumn_ = 0;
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

// Terminals differ in the columns they give some characters: as the C
// library's wcwidth does, one for each, two for each beyond ASCII. Whatever
// the prompt holds and however the terminal counts, a redraw clears the
// prompt's own rows: the lines above it stay, and no old copy of it is left.
TEST(TerminalOutputTest, ThePromptsRedrawNeverErasesARowItDidNotDraw) {
  const std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&::freelocale)> owned(
      ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{}), ::freelocale);
  ASSERT_NE(owned, nullptr);
  const auto utf8 = owned.get();
  const struct {
    const char* name;
    FakeScreen::Width width;
  } terminals[] = {
      {"as wcwidth",
       [utf8](char32_t character) -> std::size_t {
         const auto previous = ::uselocale(utf8);
         const auto width = ::wcwidth(static_cast<wchar_t>(character));
         ::uselocale(previous);
         return width < 0 ? 1 : static_cast<std::size_t>(width);
       }},
      {"one column each", FakeScreen::oneColumn},
      {"two beyond ASCII", [](char32_t character) -> std::size_t { return character < 0x80 ? 1 : 2; }},
  };
  auto repeated = [](const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
  };
  const auto columns = outputColumns();
  // Clusters that alone are wider than the terminal: a row of their own would not hold them.
  const auto widerThanARow = columns / 2 + 10;
  const struct {
    const char* name;
    std::string typed;
  } prompts[] = {
      {"flags", repeated("\U0001F1EB\U0001F1EE", 38)},
      {"Hangul typed as its letters", repeated("\u1112\u1161\u11AB", 50)},
      {"soft hyphens", repeated("\u00AD", 100)},
      {"families joined by zero-width joiners", repeated("\U0001F468\u200D\U0001F469\u200D\U0001F467", 30)},
      {"wide characters", repeated("\u6f22", 60)},
      {"marks on letters", repeated("e\u0301", 100)},
      {"one cluster of Hangul leading consonants", repeated("\u1100", static_cast<int>(widerThanARow))},
      {"one chain of emoji joined by zero-width joiners",
       repeated("\U0001F468\u200D", static_cast<int>(widerThanARow)) + "\U0001F468"},
  };
  const std::string above = "[4] Talk to an agent (hand-over)";
  for (const auto& terminal : terminals) {
    for (const auto& prompt : prompts) {
      SCOPED_TRACE(std::string(terminal.name) + ", " + prompt.name);
      std::ostringstream stream;
      chatcli::TerminalOutput output(stream, true);
      chatcli::LineEditor editor(output, {[](const std::string&) {}, [] {}});
      FakeScreen screen(columns, terminal.width);
      auto shown = [&] {
        screen.write(stream.str());
        stream.str("");
        return screen.rows();
      };
      output.line(above);
      editor.feed(prompt.typed);
      output.line("news");
      const auto rows = shown();
      EXPECT_TRUE(rows.size() > 2 && rows[0] == above && rows[1] == "news" && rows[2].starts_with("> "))
          << ::testing::PrintToString(rows);
      EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.starts_with("> "); }), 1);
      editor.feed("\x15");
      output.line("more");
      EXPECT_EQ(shown(), (std::vector<std::string>{above, "news", "more", "> "}));
      output.closePrompt();
      EXPECT_EQ(shown(), (std::vector<std::string>{above, "news", "more"}));
    }
  }
}

}  // namespace
