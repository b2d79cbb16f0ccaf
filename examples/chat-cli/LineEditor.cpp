#include "LineEditor.hpp"

#include <utility>

namespace chatcli {

namespace {

constexpr char endOfTransmission = 0x04;  // Ctrl-D
constexpr char backspace = 0x08;
constexpr char eraseLine = 0x15;     // Ctrl-U
constexpr char eraseWordKey = 0x17;  // Ctrl-W
constexpr char escape = 0x1B;
constexpr char deleteKey = 0x7F;

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Escape sequences are printable ASCII after the Esc; a control key or a
// character beyond ASCII means the Esc stood alone.
bool cannotContinueEscape(char byte) {
  const auto code = static_cast<unsigned char>(byte);
  return code < 0x20 || code >= 0x7F;
}

}  // namespace

LineEditor::LineEditor(TerminalOutput& output, Handlers handlers) : output_(output), handlers_(std::move(handlers)) {}

void LineEditor::feed(std::string_view bytes) {
  for (char byte : bytes) {
    if (ended_) return;
    if (output_.interactive()) {
      key(byte);
    } else if (byte == '\n') {
      takeLine();
    } else {
      typed_ += byte;
    }
  }
  if (!ended_) showTyped();
}

void LineEditor::showTyped() {
  if (!output_.interactive() || typed_ == shown_) return;
  shown_ = typed_;
  output_.setTyped(typed_);
}

void LineEditor::finish() {
  if (ended_) return;
  if (!typed_.empty()) takeLine();
  if (ended_) return;
  ended_ = true;
  handlers_.endOfInput();
}

bool LineEditor::partOfEscapeSequence(char byte) {
  if (!inEscape_ && !inControlSequence_) return false;
  if (cannotContinueEscape(byte)) {
    inEscape_ = false;
    inControlSequence_ = false;
    return false;
  }
  if (inControlSequence_) {
    // Parameters and intermediates run up to a final byte in '@'..'~'.
    inControlSequence_ = byte < '@' || byte > '~';
  } else {
    inEscape_ = false;
    // "ESC O" starts what "ESC [" does in application mode (arrows, F1-F4).
    inControlSequence_ = byte == '[' || byte == 'O';
  }
  return true;
}

void LineEditor::key(char byte) {
  if (partOfEscapeSequence(byte)) return;
  switch (byte) {
    case '\n':
    case '\r': return takeLine();
    case escape: inEscape_ = true; return;
    case backspace:
    case deleteKey: return eraseCharacter();
    case eraseLine: typed_.clear(); return;
    case eraseWordKey: return eraseWord();
    case endOfTransmission:
      if (typed_.empty()) finish();
      return;
    default:
      if (static_cast<unsigned char>(byte) >= 0x20) typed_ += byte;
  }
}

void LineEditor::takeLine() {
  // A pasted line comes with its Enter in one read: it shows before it is taken.
  showTyped();
  auto line = std::exchange(typed_, {});
  shown_.clear();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  output_.inputTaken();
  handlers_.line(line);
}

void LineEditor::eraseCharacter() {
  while (!typed_.empty() && isContinuationByte(typed_.back())) typed_.pop_back();
  if (!typed_.empty()) typed_.pop_back();
}

void LineEditor::eraseWord() {
  while (!typed_.empty() && typed_.back() == ' ') typed_.pop_back();
  while (!typed_.empty() && typed_.back() != ' ') typed_.pop_back();
}

}  // namespace chatcli
