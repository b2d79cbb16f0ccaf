#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "TerminalOutput.hpp"

namespace chatcli {

// A line of nothing but blanks: neither host takes it for a command or a text.
inline bool isBlankLine(std::string_view line) { return line.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Turns what arrives on standard input into lines. On a terminal the keys
// come one by one (the terminal neither collects nor echoes them), so the
// editor keeps the typed text, shows it on the prompt line, and takes
// Backspace, Ctrl-U, Ctrl-W and Ctrl-D on an empty line (end of input); other
// control keys and escape sequences (arrows and function keys, in either
// cursor mode) are ignored. From a pipe the
// bytes are only split at line breaks. Main queue only.
class LineEditor {
public:
  struct Handlers {
    std::function<void(const std::string&)> line;  // without its line break
    std::function<void()> endOfInput;
  };

  LineEditor(TerminalOutput& output, Handlers handlers);

  void feed(std::string_view bytes);
  // Standard input ended; a last unfinished line still counts.
  void finish();

private:
  void key(char byte);
  // Follows an escape sequence; false for a byte that is no part of one.
  bool partOfEscapeSequence(char byte);
  // On a terminal, draws the typed text on the prompt line unless it shows already.
  void showTyped();
  void takeLine();
  void eraseCharacter();
  void eraseWord();

  TerminalOutput& output_;
  Handlers handlers_;
  std::string typed_;
  // What the prompt line shows.
  std::string shown_;
  bool inEscape_ = false;
  bool inControlSequence_ = false;
  bool ended_ = false;
};

}  // namespace chatcli
