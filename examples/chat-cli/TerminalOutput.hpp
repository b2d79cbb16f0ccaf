#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace chatcli {

// What the program prints, one line at a time and flushed at once, so a
// reader on the other end of a pipe sees each line as it happens. On a
// terminal the prompt, with whatever the user has typed so far, stays below
// the last line: a line printed meanwhile takes its place and the prompt is
// drawn again under it. A line stays one line: its text shows as visibleLine
// has it, so nothing in it acts on the terminal or starts a line of its own.
// Main queue only.
class TerminalOutput {
public:
  TerminalOutput(std::ostream& stream, bool interactive);

  bool interactive() const { return interactive_; }
  void line(std::string_view text);
  // A text of several lines of the program's own, each printed as a line.
  void lines(std::string_view text);
  // A notice about the chat rather than a message in it.
  void notice(std::string_view text) { line("-- " + std::string(text)); }
  // Draws the prompt when it is not shown.
  void showPrompt();
  // What the user has typed on the prompt line so far.
  void setTyped(std::string typed);
  // The user ended the typed line: it stays on screen and a new prompt follows.
  void inputTaken();
  // No prompt from now on: the program is leaving. Half-typed text goes with it.
  void closePrompt();

private:
  void drawPrompt();
  void erasePrompt();

  std::ostream& stream_;
  const bool interactive_;
  std::string typed_;
  // The columns each row of the prompt took as last drawn, typed text included;
  // no more than the width then, as wrapping was off.
  std::vector<std::size_t> drawnRows_;
  bool promptShown_ = false;
  bool promptClosed_ = false;
};

}  // namespace chatcli
