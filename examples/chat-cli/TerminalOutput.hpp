#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace chatcli {

// What the program prints, one line at a time and flushed at once, so a
// reader on the other end of a pipe sees each line as it happens. On a
// terminal a prompt follows the output and is cleared before the next line.
// Main queue only.
class TerminalOutput {
public:
  TerminalOutput(std::ostream& stream, bool interactive);

  void line(std::string_view text);
  // A notice about the chat rather than a message in it.
  void notice(std::string_view text) { line("-- " + std::string(text)); }
  void showPrompt();
  // The user ended a line: the terminal has moved past the prompt.
  void inputTaken() { promptShown_ = false; }
  // Ends the line of a shown prompt (the terminal echoed ^C after it, or the program leaves).
  void leavePromptLine();
  // No prompt from now on: the program is leaving.
  void closePrompt();

private:
  std::ostream& stream_;
  const bool interactive_;
  bool promptShown_ = false;
  bool promptClosed_ = false;
};

}  // namespace chatcli
