#include "TerminalOutput.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

namespace chatcli {

namespace {

constexpr std::string_view prompt = "> ";

std::size_t terminalColumns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Characters, not bytes: continuation bytes of UTF-8 take no column.
std::size_t columns(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char byte : text) count += (byte & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

}  // namespace

TerminalOutput::TerminalOutput(std::ostream& stream, bool interactive) : stream_(stream), interactive_(interactive) {}

void TerminalOutput::line(std::string_view text) {
  erasePrompt();
  stream_ << text << '\n';
  if (interactive_ && !promptClosed_) drawPrompt();
  stream_.flush();
}

void TerminalOutput::showPrompt() {
  if (!interactive_ || promptShown_ || promptClosed_) return;
  drawPrompt();
  stream_.flush();
}

void TerminalOutput::setTyped(std::string typed) {
  typed_ = std::move(typed);
  if (!interactive_ || promptClosed_) return;
  erasePrompt();
  drawPrompt();
  stream_.flush();
}

void TerminalOutput::inputTaken() {
  typed_.clear();
  if (!promptShown_) return;
  stream_ << '\n';
  promptShown_ = false;
  if (!promptClosed_) drawPrompt();
  stream_.flush();
}

void TerminalOutput::closePrompt() {
  typed_.clear();
  erasePrompt();
  stream_.flush();
  promptClosed_ = true;
}

void TerminalOutput::drawPrompt() {
  stream_ << prompt << typed_;
  promptShown_ = true;
}

// The prompt line may have wrapped: back to its first row, then clear to the end of the screen.
void TerminalOutput::erasePrompt() {
  if (!promptShown_) return;
  const auto rows = (prompt.size() + columns(typed_) - 1) / terminalColumns();
  if (rows > 0) stream_ << "\033[" << rows << 'A';
  stream_ << "\r\033[J";
  promptShown_ = false;
}

}  // namespace chatcli
